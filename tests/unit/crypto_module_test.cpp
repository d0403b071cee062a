// The Crypto module's context pool, its argument checks and the errors they record.
#include <gtest/gtest.h>

#include "crypto/bignum.h"
#include "crypto/crypto.h"
#include "error_state.h"
#include "thread_state_fixture.h"

namespace {

// Tests the SHA-1 context pool and the argument checks of the Crypto calls, along with the error
// each failure leaves in the thread's kErrCrypto slot. The fixture attaches a thread before
// CryptoInit, because errors are kept in that thread's state, and detaches it after
// CryptoTerminate. Tests make a call and then use EXPECT_ERROR, which reads the slot and resets
// it, so each check sees just what was recorded since the previous one.
class CryptoModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
    CryptoInit();
    GetError(kErrCrypto);
  }
  void TearDown() override {
    CryptoTerminate();
    n7q_test::DetachTestThread();
  }
  // The recorded {code, level}, then cleared.
  static ErrorSlot Error() {
    ErrorSlot slot = ThreadRuntimeStateGet()->errorSlots[kErrCrypto];
    GetError(kErrCrypto);
    // The level is reset separately from the GetError call, so that a later EXPECT_ERROR(0, 0)
    // does not see the level of an error already checked.
    ThreadRuntimeStateGet()->errorSlots[kErrCrypto].level = kErrorLevelExpected;
    return slot;
  }
};

// Error() is called once and kept in a local, since a second call would find the slot already
// cleared. As a macro, it reports failures at the line of the test that uses it.
#define EXPECT_ERROR(code_, level_)       \
  do {                                    \
    ErrorSlot e = Error();                \
    EXPECT_EQ(e.code, code_);             \
    EXPECT_EQ(e.level, level_);           \
  } while (0)

TEST_F(CryptoModule, FifthStartFindsNoContext) {
  Sha1Context* c[4];
  for (auto& x : c) {
    x = n7qCryptoSha1Start();
    ASSERT_NE(x, nullptr);
  }
  EXPECT_ERROR(0, 0);
  EXPECT_EQ(n7qCryptoSha1Start(), nullptr);
  EXPECT_ERROR(2, 2);
  // The one-shot digest needs a context too.
  uint8_t d[20];
  EXPECT_EQ(n7qCryptoSha1("abc", 3, d), 1);
  // The slot holds the digest call's own error, 6 at level 1, not the 2 at level 2 that a direct
  // start leaves.
  EXPECT_ERROR(6, 1);
  // A freed context is found again, wherever the search starts.
  ASSERT_EQ(n7qCryptoSha1Finish(c[2], nullptr), 0);
  // The other three contexts are still open, so the one just freed is the only possible result.
  EXPECT_EQ(n7qCryptoSha1Start(), c[2]);
}

TEST_F(CryptoModule, FinishFreesTheContextOnce) {
  Sha1Context* c = n7qCryptoSha1Start();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(n7qCryptoSha1Finish(c, nullptr), 0);
  EXPECT_ERROR(0, 0);
  EXPECT_EQ(n7qCryptoSha1Finish(c, nullptr), 1);
  EXPECT_ERROR(1, 2);
  uint8_t d[20];
  EXPECT_EQ(n7qCryptoSha1Update(c, "x", 1), 1);
  EXPECT_ERROR(1, 2);
  EXPECT_EQ(n7qCryptoSha1Finish(c, d), 1);
  EXPECT_ERROR(1, 2);
}

TEST_F(CryptoModule, ForeignContextsAreRejected) {
  // Reset like a real context, so its address is what sets it apart from one in the pool.
  Sha1Context mine;
  Sha1Reset(&mine);
  EXPECT_EQ(n7qCryptoSha1Update(&mine, "x", 1), 1);
  EXPECT_ERROR(1, 2);
  EXPECT_EQ(n7qCryptoSha1Finish(&mine, nullptr), 1);
  EXPECT_ERROR(1, 2);
  EXPECT_EQ(n7qCryptoSha1Finish(nullptr, nullptr), 1);
  EXPECT_ERROR(1, 2);
  // Inside a pool context but not at its start.
  Sha1Context* c = n7qCryptoSha1Start();
  auto* inside = reinterpret_cast<Sha1Context*>(reinterpret_cast<uint8_t*>(c) + 4);
  EXPECT_EQ(n7qCryptoSha1Finish(inside, nullptr), 1);
  EXPECT_ERROR(1, 2);
  // Succeeds because the rejected call on the inner address left the real context open.
  EXPECT_EQ(n7qCryptoSha1Finish(c, nullptr), 0);
}

// No data or no length is nothing to do, whatever the context.
TEST_F(CryptoModule, EmptyUpdatesDoNothing) {
  EXPECT_EQ(n7qCryptoSha1Update(nullptr, nullptr, 5), 0);
  EXPECT_EQ(n7qCryptoSha1Update(nullptr, "x", 0), 0);
  EXPECT_ERROR(0, 0);
  // Unlike an update, the one-shot digest treats missing arguments as an error, at level 1 where
  // context errors use 2.
  EXPECT_EQ(n7qCryptoSha1(nullptr, 0, nullptr), 1);
  EXPECT_ERROR(1, 1);
}

TEST_F(CryptoModule, StartsRotateThroughThePool) {
  Sha1Context* first = n7qCryptoSha1Start();
  ASSERT_EQ(n7qCryptoSha1Finish(first, nullptr), 0);
  Sha1Context* second = n7qCryptoSha1Start();
  // The first context is free again, so a search that began at the same place each time would
  // return it; a different pointer shows that the search moves on.
  EXPECT_NE(second, first);
  ASSERT_EQ(n7qCryptoSha1Finish(second, nullptr), 0);
}

TEST_F(CryptoModule, TerminateReleasesOpenContexts) {
  ASSERT_NE(n7qCryptoSha1Start(), nullptr);
  ASSERT_NE(n7qCryptoSha1Start(), nullptr);
  CryptoTerminate();
  for (int i = 0; i < kCryptoContextCount; ++i) EXPECT_FALSE(CryptoContextInUse(i));
  // Starts the module again so that every slot can be claimed once more and TearDown has a running
  // module to terminate.
  CryptoInit();
  for (int i = 0; i < kCryptoContextCount; ++i) ASSERT_NE(n7qCryptoSha1Start(), nullptr);
}

TEST_F(CryptoModule, SignatureArgumentsAreChecked) {
  const uint8_t b[4] = {1, 2, 3, 4};
  // Each row spoils a single argument: first the four null pointers, then the four zero lengths,
  // then two negative lengths.
  struct Row {
    const uint8_t *sig, *hash, *mod, *exp;
    int sigLen, hashLen, modLen, expLen;
  } rows[] = {
      {nullptr, b, b, b, 4, 4, 4, 4}, {b, nullptr, b, b, 4, 4, 4, 4},
      {b, b, nullptr, b, 4, 4, 4, 4}, {b, b, b, nullptr, 4, 4, 4, 4},
      {b, b, b, b, 0, 4, 4, 4},       {b, b, b, b, 4, 0, 4, 4},
      {b, b, b, b, 4, 4, 0, 4},       {b, b, b, b, 4, 4, 4, 0},
      {b, b, b, b, -1, 4, 4, 4},      {b, b, b, b, 4, 4, -4, 4},
  };
  int i = 0;
  for (const Row& r : rows) {
    EXPECT_NE(n7qCryptoSignatureVerify(r.sig, r.sigLen, r.hash, r.hashLen, r.mod, r.modLen,
                                       r.exp, r.expLen),
              0)
        << i;
    EXPECT_ERROR(1, 1);
    ++i;
  }
  // Well-formed arguments that are simply not a valid signature record nothing.
  EXPECT_NE(n7qCryptoSignatureVerify(b, 4, b, 4, b, 4, b, 4), 0);
  EXPECT_ERROR(0, 0);
}

// A failure of the arithmetic is recorded as (22, 6, 1).
TEST_F(CryptoModule, ArithmeticFailureIsRecorded) {
  BigNumInit();
  // Division by a zero word is what makes the arithmetic fail. The error is read only after the
  // teardown.
  BigNumRelease(BigNumDivWord(BigNumFromInt(1), 0));
  BigNumTeardown();
  EXPECT_ERROR(6, 1);
}

}  // namespace
