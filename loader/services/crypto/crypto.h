// Crypto module: SHA-1 contexts, RSA signature checks and random words for applications, and
// the image signature check of the image loader.
#pragma once

#include <stdint.h>

#include "crypto/sha1.h"
#include "n7q_abi.h"

enum : int32_t {
  kCryptoErrBadArgument = 1,  // bad argument or context
  kCryptoErrNoContext = 2,    // all four contexts in use
  kCryptoErrFailure = 6,      // no context for a one-shot digest; big-integer failure
};
enum : int { kCryptoContextCount = 4 };

// Module start and stop (module state block 24).
int CryptoInit();
void CryptoTerminate();

// A free context of the four, started; NULL with (22, 2, 2) when all are in use.
N7Q_APPCALL Sha1Context* n7qCryptoSha1Start();
// 0, or 1 with (22, 1, 2) for a context that is not one in use. NULL data or length 0 does
// nothing and answers 0.
N7Q_APPCALL int n7qCryptoSha1Update(Sha1Context* context, const void* data, uint32_t length);
// Writes the digest when one is given, then frees the context; 0, or 1 with (22, 1, 2).
N7Q_APPCALL int n7qCryptoSha1Finish(Sha1Context* context, uint8_t* digest);
// One-shot digest through a pool context; 1 with (22, 1, 1) for a NULL digest, (22, 6, 1)
// when no context is free.
N7Q_APPCALL int n7qCryptoSha1(const void* data, uint32_t length, uint8_t* digest);
// 0 when the signature is valid (RsaVerifyPkcs1, or the platform's check where the host's
// traits say so), non-zero otherwise; a NULL pointer or a length of 0 or less records
// (22, 1, 1).
N7Q_APPCALL int n7qCryptoSignatureVerify(const uint8_t* signature, int signatureLength,
                                         const uint8_t* hash, int hashLength,
                                         const uint8_t* modulus, int modulusLength,
                                         const uint8_t* exponent, int exponentLength);
// 32 random bits from the host; 0 with (22, 6, 1) when its source has failed.
N7Q_APPCALL uint32_t n7qCryptoRandom();

// The image loader's check of an image's signature block (blockSize bytes as stored: 8 bytes,
// the signature, 4 bytes) against the 20-byte SHA-1 digest of the image before the block and
// a public key. 0 valid; 1 for a block too short to hold its two fixed fields, an empty
// signature, or any signature that n7qCryptoSignatureVerify rejects.
int CryptoImageSignatureCheck(const uint8_t* block, uint32_t blockSize, const uint8_t* digest,
                              const uint8_t* modulus, int modulusLength,
                              const uint8_t* exponent, int exponentLength);

// The state block, for tests: which pool contexts are in use.
int CryptoContextInUse(int slot);
