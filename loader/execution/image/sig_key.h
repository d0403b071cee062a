// SigKeyBlock: the public key that image signatures are checked against, kept in read-only
// data where tools/sigkey_patch.py finds it by its marker and rewrites it after the build.
#pragma once

#include <stdint.h>

enum {
  kSigKeyMarkerLength = 24,
  kSigKeyModulusRoom = 128,
  kSigKeyExponentRoom = 13,
  kSigKeyNoSignature = 0xFF,  // flag value: images need no signature
};

struct SigKeyBlock {
  char marker[kSigKeyMarkerLength];  // "N7Q-SIGKEY-BLOCK-MARKER!", no terminator
  uint8_t modulusLength;
  uint8_t modulus[kSigKeyModulusRoom];  // big-endian
  uint8_t exponentLength;
  uint8_t exponent[kSigKeyExponentRoom];  // big-endian
  uint8_t flag;
};

static_assert(sizeof(SigKeyBlock) == 168, "the patch tool relies on this layout");

// Lengths are capped to the room in the block, whatever a patch wrote.
uint32_t SigKeyModulusLength();
const uint8_t* SigKeyModulus();
uint32_t SigKeyExponentLength();
const uint8_t* SigKeyExponent();
bool SigKeyRequired();
