/*
 * Serves the signature check its key bytes and lengths straight from the constant block, without
 * copying them.
 */
#include "image/sig_key.h"

// Defined in sig_key_block.cpp; its initialiser is deliberately out of sight here.
extern const SigKeyBlock kSigKeyBlock;

uint32_t SigKeyModulusLength() {
  uint32_t n = kSigKeyBlock.modulusLength;
  // A stored 200 comes back as 128, so a reader using this length stays inside modulus.
  return n > kSigKeyModulusRoom ? uint32_t(kSigKeyModulusRoom) : n;
}

const uint8_t* SigKeyModulus() { return kSigKeyBlock.modulus; }

uint32_t SigKeyExponentLength() {
  uint32_t n = kSigKeyBlock.exponentLength;
  return n > kSigKeyExponentRoom ? uint32_t(kSigKeyExponentRoom) : n;
}

const uint8_t* SigKeyExponent() { return kSigKeyBlock.exponent; }

// Only exactly 0xFF waives signatures; 0 or any other value demands them.
bool SigKeyRequired() { return kSigKeyBlock.flag != kSigKeyNoSignature; }
