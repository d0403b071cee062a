// RSASSA-PKCS1-v1_5 signature check with SHA-1 on the loader's own big integers.
#pragma once

#include <stdint.h>

// 0 when signature ^ exponent mod modulus is the k-byte block (k = modulusLength)
//   00 01 FF..FF 00 <SHA-1 DigestInfo prefix> hash   or   00 01 FF..FF 00 hash
// with at least 8 bytes of FF; 1 otherwise, also for a zero or too short modulus, a signature
// longer than the modulus or not below it, and any failure of the arithmetic. All numbers are
// big-endian byte strings; the caller has checked that every pointer is given and every
// length positive.
int RsaVerifyPkcs1(const uint8_t* signature, int32_t signatureLength, const uint8_t* hash,
                   int32_t hashLength, const uint8_t* modulus, int32_t modulusLength,
                   const uint8_t* exponent, int32_t exponentLength);
