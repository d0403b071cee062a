// The device's facts as this host keeps them, and the tables that turn the system's answers
// into the runtime's numbers.
#pragma once

#include <stdint.h>

#include "wince_api.h"

enum : int32_t { kDeviceClassOther = 4000, kDeviceClassSmartPhone = 4001, kDeviceClassPocketPc = 4002 };
enum : uint32_t { kModelTextBytes = 256, kShortTextBytes = 32 };

struct WinceDeviceState {
  int32_t deviceClass;         // kDeviceClass...
  uint32_t processorFeatures;  // bit i: processor feature 0x80000000 + i (i = 1..23)
  char modelText[kModelTextBytes];
  uint8_t modelRead;           // the model text is read once
  char phoneText[kShortTextBytes];
  char versionText[kShortTextBytes];
  char simText[kShortTextBytes];
  wce::HCRYPTPROV cryptoProvider;  // acquired on first use and kept; 0 before
};

WinceDeviceState* WinceDeviceStateGet();

// The runtime's language number of a UI language id; 0 for one not listed.
int LanguageIdMap(wce::LANGID id);
// The ArchitectureId of the processor features.
int ArchitectureFromFeatures(uint32_t features);
// The CryptoAPI provider, acquired on the first call; 0 when it cannot be.
wce::HCRYPTPROV CryptoProvider();
// RSA signature checks on CryptoAPI (the traits' rsaVerify).
int CryptoRsaVerify(const uint8_t* signature, int signatureLength, const uint8_t* hash, int hashLength,
                    const uint8_t* modulus, int modulusLength, const uint8_t* exponent, int exponentLength);
