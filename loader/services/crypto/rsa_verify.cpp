#include "crypto/rsa_verify.h"

#include "crypto/bignum.h"
#include "crypto/crypto.h"
#include "error_state.h"
#include "host/host_memory.h"
#include "memory/memory.h"

namespace {

// DER prefix of a DigestInfo holding a 20-byte SHA-1 digest.
const uint8_t kSha1DigestInfo[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                     0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
// PKCS#1 demands at least this many FF bytes of padding.
constexpr int32_t kMinPadding = 8;

// Writes 00 01 FF..FF 00 prefix hash into block (k bytes); 1 when the padding would be short.
int BuildBlock(uint8_t* block, int32_t k, const uint8_t* prefix, int32_t prefixLength,
               const uint8_t* hash, int32_t hashLength) {
  int64_t room = int64_t(k) - 3 - prefixLength - hashLength;
  if (room < kMinPadding) return 1;
  int32_t padding = static_cast<int32_t>(room);
  int32_t at = 0;
  block[at++] = 0x00;
  block[at++] = 0x01;
  for (int32_t i = 0; i < padding; ++i) block[at++] = 0xFF;
  block[at++] = 0x00;
  for (int32_t i = 0; i < prefixLength; ++i) block[at++] = prefix[i];
  for (int32_t i = 0; i < hashLength; ++i) block[at++] = hash[i];
  return 0;
}

bool AllZero(const uint8_t* bytes, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

// m equal to the block of this form; a form that does not fit the modulus never matches.
bool MatchesForm(BigNum* m, uint8_t* block, int32_t k, const uint8_t* prefix,
                 int32_t prefixLength, const uint8_t* hash, int32_t hashLength) {
  if (BuildBlock(block, k, prefix, prefixLength, hash, hashLength)) return false;
  return BigNumCompare(BigNumRetain(m), BigNumFromBytes(block, k)) == 0;
}

}  // namespace

int RsaVerifyPkcs1(const uint8_t* signature, int32_t signatureLength, const uint8_t* hash,
                   int32_t hashLength, const uint8_t* modulus, int32_t modulusLength,
                   const uint8_t* exponent, int32_t exponentLength) {
  const int32_t k = modulusLength;
  if (!signature || !hash || !modulus || !exponent || signatureLength <= 0 || hashLength <= 0 ||
      k <= 0 || exponentLength <= 0)
    return 1;
  // Neither form fits: nothing to compare against.
  if (int64_t(k) - 3 - hashLength < kMinPadding) return 1;
  // A signature longer than the modulus is no representative of it; a zero modulus has none.
  if (signatureLength > k || AllZero(modulus, k)) return 1;
  uint8_t* block = static_cast<uint8_t*>(n7qMallocOS(static_cast<uint32_t>(k), 1));
  if (!block) {
    SetError(kErrCrypto, kCryptoErrFailure, kErrorLevelRejected);
    return 1;
  }

  BigNumInit();
  bool valid = false;
  BigNum* n = BigNumFromBytes(modulus, k);
  BigNum* s = BigNumFromBytes(signature, signatureLength);
  // The signature must lie below the modulus.
  if (BigNumCompare(BigNumRetain(s), BigNumRetain(n)) < 0) {
    BigNum* m = BigNumModPow(s, BigNumFromBytes(exponent, exponentLength), n);
    s = n = nullptr;
    if (m) {
      valid = MatchesForm(m, block, k, kSha1DigestInfo, 15, hash, hashLength) ||
              MatchesForm(m, block, k, nullptr, 0, hash, hashLength);
    }
    BigNumRelease(m);
  }
  BigNumRelease(s);
  BigNumRelease(n);
  BigNumTeardown();
  HostMemoryFree(block);
  // Any failure of the arithmetic voids the answer, whether or not it could be recorded.
  return valid && !BigNumFailed() ? 0 : 1;
}
