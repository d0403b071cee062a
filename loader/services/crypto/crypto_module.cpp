/*
 * Hands out SHA-1 contexts from a fixed pool, runs one-shot digests through that same pool, and
 * passes signature checks to the platform's verifier or to RsaVerifyPkcs1. A context is taken by
 * start, fed by update and given back by finish, which also wipes it. The pool and the big-integer
 * state sit in one static block, set and cleared as a whole at module start and stop.
 */
#include "crypto/crypto.h"

#include "crypto/bignum.h"
#include "crypto/rsa_verify.h"
#include "error_state.h"
#include "host/host_traits.h"
#include "module_state.h"

namespace {

constexpr int kCryptoStateBlock = 24;

struct Sha1Pool {
  uint8_t inUse[kCryptoContextCount];
  Sha1Context contexts[kCryptoContextCount];
  int32_t nextSlot;  // where the search for a free context starts, rotating
};

struct CryptoState {
  Sha1Pool pool;
  BigNumState bignum;
};

CryptoState crypto_state;

// The pool slot of a context handed out and not yet finished; -1 for anything else.
int UsedSlot(const Sha1Context* context) {
  for (int i = 0; i < kCryptoContextCount; ++i) {
    // Comparing addresses means a caller's pointer is matched to a slot before anything is read
    // through it; a pointer into the middle of a context gives -1 too.
    if (context == &crypto_state.pool.contexts[i]) return crypto_state.pool.inUse[i] ? i : -1;
  }
  return -1;
}

int FreeSlot() {
  Sha1Pool& pool = crypto_state.pool;
  for (int i = 0; i < kCryptoContextCount; ++i) {
    // With nextSlot 5 and slot 1 in use, i = 0 gives 5 % 4 = 1, which is busy, and i = 1 gives
    // slot 2.
    int slot = static_cast<int>(static_cast<uint32_t>(pool.nextSlot + i) % kCryptoContextCount);
    if (!pool.inUse[slot]) return slot;
  }
  return -1;
}

void Release(int slot) {
  Sha1Wipe(&crypto_state.pool.contexts[slot]);
  crypto_state.pool.inUse[slot] = 0;
}

}  // namespace

BigNumState* BigNumStateGet() { return &crypto_state.bignum; }

int CryptoInit() {
  ModuleStateSet(kCryptoStateBlock, &crypto_state, sizeof(crypto_state));
  return 0;
}

void CryptoTerminate() {
  for (int i = 0; i < kCryptoContextCount; ++i) {
    // Contexts never finished by their callers are wiped here; finished ones were wiped on
    // release.
    if (crypto_state.pool.inUse[i]) Release(i);
  }
  crypto_state.pool.nextSlot = 0;
  ModuleStateClear(kCryptoStateBlock, &crypto_state, sizeof(crypto_state));
}

int CryptoContextInUse(int slot) {
  return slot >= 0 && slot < kCryptoContextCount && crypto_state.pool.inUse[slot];
}

N7Q_APPCALL Sha1Context* n7qCryptoSha1Start() {
  int slot = FreeSlot();
  if (slot < 0) {
    SetError(kErrCrypto, kCryptoErrNoContext, kErrorLevelFailed);
    return nullptr;
  }
  Sha1Pool& pool = crypto_state.pool;
  // Moves on by one per start, whichever slot was found, so the next search may begin at a busy
  // slot and step past it.
  ++pool.nextSlot;
  pool.inUse[slot] = 1;
  Sha1Reset(&pool.contexts[slot]);
  return &pool.contexts[slot];
}

N7Q_APPCALL int n7qCryptoSha1Update(Sha1Context* context, const void* data, uint32_t length) {
  // Tested before the context, so an empty update answers 0 even for a context that is not in use.
  if (!data || length == 0) return 0;
  if (UsedSlot(context) < 0) {
    SetError(kErrCrypto, kCryptoErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  Sha1Feed(context, static_cast<const uint8_t*>(data), length);
  return 0;
}

N7Q_APPCALL int n7qCryptoSha1Finish(Sha1Context* context, uint8_t* digest) {
  int slot = UsedSlot(context);
  if (slot < 0) {
    SetError(kErrCrypto, kCryptoErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  // Must come before Release, which wipes the context the digest is computed from.
  if (digest) Sha1Final(context, digest);
  Release(slot);
  return 0;
}

N7Q_APPCALL int n7qCryptoSha1(const void* data, uint32_t length, uint8_t* digest) {
  if (!digest) {
    SetError(kErrCrypto, kCryptoErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  // Looking first makes a full pool report (22, 6, 1) here instead of the (22, 2, 2) that
  // n7qCryptoSha1Start would record.
  if (FreeSlot() < 0) {
    SetError(kErrCrypto, kCryptoErrFailure, kErrorLevelRejected);
    return 1;
  }
  Sha1Context* context = n7qCryptoSha1Start();
  // NULL data adds nothing whatever the length, so the result is then the digest of an empty
  // message.
  n7qCryptoSha1Update(context, data, length);
  n7qCryptoSha1Finish(context, digest);
  return 0;
}

N7Q_APPCALL int n7qCryptoSignatureVerify(const uint8_t* signature, int signatureLength,
                                         const uint8_t* hash, int hashLength,
                                         const uint8_t* modulus, int modulusLength,
                                         const uint8_t* exponent, int exponentLength) {
  if (!signature || !hash || !modulus || !exponent || signatureLength <= 0 || hashLength <= 0 ||
      modulusLength <= 0 || exponentLength <= 0) {
    SetError(kErrCrypto, kCryptoErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  // The platform's verifier replaces RsaVerifyPkcs1 entirely, and its result is returned
  // unchanged.
  if (HostRsaVerifyFn platformVerify = HostTraitsGet()->rsaVerify) {
    return platformVerify(signature, signatureLength, hash, hashLength, modulus, modulusLength, exponent,
                          exponentLength);
  }
  return RsaVerifyPkcs1(signature, signatureLength, hash, hashLength, modulus, modulusLength,
                        exponent, exponentLength);
}

int CryptoImageSignatureCheck(const uint8_t* block, uint32_t blockSize, const uint8_t* digest,
                              const uint8_t* modulus, int modulusLength,
                              const uint8_t* exponent, int exponentLength) {
  // 8 unread bytes, the signature, 4 unread bytes.
  if (!block || blockSize < 12 || blockSize - 12 > 0x7FFFFFFFu) return 1;
  // A 268-byte block gives a 256-byte signature at offset 8. A 12-byte block gives length 0, which
  // the callee rejects, as it does a null digest or key pointer.
  return n7qCryptoSignatureVerify(block + 8, static_cast<int>(blockSize - 12), digest,
                                  static_cast<int>(kSha1DigestBytes), modulus, modulusLength,
                                  exponent, exponentLength);
}
