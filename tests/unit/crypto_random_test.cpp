// Random words: the host's source read through n7qCryptoRandom, and its failure. The ARM
// build reads the kernel's source through the Linux host; the host build steers a fake.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>

#include "crypto/crypto.h"
#include "error_state.h"
#include "thread_state_fixture.h"

#if N7Q_HOST_BUILD
#include "host_fake_control.h"
#endif

namespace {

class CryptoRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
    GetError(kErrCrypto);
    ThreadRuntimeStateGet()->errorSlots[kErrCrypto].level = kErrorLevelExpected;
  }
  void TearDown() override { n7q_test::DetachTestThread(); }
  static ErrorSlot Error() { return ThreadRuntimeStateGet()->errorSlots[kErrCrypto]; }
};

int OpenDescriptors() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

TEST_F(CryptoRandom, WordsDifferAndAreNotAllZero) {
  uint32_t first = n7qCryptoRandom();
  int descriptors = OpenDescriptors();
  std::set<uint32_t> seen = {first};
  uint32_t bits = first;
  for (int i = 0; i < 63; ++i) {
    uint32_t word = n7qCryptoRandom();
    seen.insert(word);
    bits |= word;
  }
  // 64 words of a real source: a repeat has odds of about 2^-20, a zero bit 32 * 2^-64.
  EXPECT_EQ(64u, seen.size());
  EXPECT_EQ(0xFFFFFFFFu, bits);
  EXPECT_EQ(0, Error().code);
  // One descriptor, opened by the first read, serves every later one.
  EXPECT_EQ(descriptors, OpenDescriptors());
}

#if N7Q_HOST_BUILD
TEST_F(CryptoRandom, AFailedSourceGivesTheErrorNotAWord) {
  struct Row {
    std::vector<uint32_t> host;  // the host's answers
    uint32_t word;               // n7qCryptoRandom's answer
    int calls;                   // host calls it made
    int32_t code, level;
  } rows[] = {
      {{0, 0}, 0, 2, kCryptoErrFailure, kErrorLevelRejected},   // the source has failed
      {{0, 0x5EED}, 0x5EED, 2, 0, 0},                           // one zero word is asked again
      {{0xA5A5A5A5u}, 0xA5A5A5A5u, 1, 0, 0},                    // a good word is the answer
  };
  for (const Row& r : rows) {
    n7q_test::random_words = r.host;
    n7q_test::random_calls = 0;
    EXPECT_EQ(r.word, n7qCryptoRandom());
    EXPECT_EQ(r.calls, n7q_test::random_calls);
    EXPECT_EQ(r.code, Error().code);
    EXPECT_EQ(r.level, Error().level);
    GetError(kErrCrypto);
    ThreadRuntimeStateGet()->errorSlots[kErrCrypto].level = kErrorLevelExpected;
  }
  n7q_test::random_words.clear();
}
#endif

}  // namespace
