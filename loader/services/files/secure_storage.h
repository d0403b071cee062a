// Secure storage: one checksummed block of application data in appdata.bvk, kept between runs.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"

// SecureStorageError codes (device 16).
enum SecureStorageErrorCode : int32_t {
  kSecureErrBadArgument = 1,
  kSecureErrNoData = 4,
  kSecureErrIo = 6,
  kSecureErrTooLarge = 1000,
  kSecureErrChecksum = 1001,
};

enum : int32_t {
  // The file length (payload + 4) is a 16-bit count.
  kSecurePayloadMax = 65531,
};

int SecureStorageInit();
void SecureStorageStop();

// RFC 1950 Adler-32 of n bytes.
uint32_t SecureStorageChecksum(const uint8_t* data, uint32_t n);

N7Q_APPCALL int32_t n7qSecureStorageGet(void* buffer, int32_t length);
N7Q_APPCALL int32_t n7qSecureStoragePut(const void* buffer, int32_t length);
