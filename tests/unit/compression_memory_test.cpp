// The Compression module's use of the application's allocator: the growing buffer call and
// the LZMA decoder's buffers while an application runs, observed through a user allocator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compression/compression.h"
#include "config/config.h"
#include "error_state.h"
#include "memory/memory.h"
#include "runtime_hooks.h"
#include "thread_state_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tallies for one test. Blocks that start life in a realloc call appear in reallocSizes and not in
// mallocs, so mallocs and frees need not match.
struct AllocLog {
  std::vector<uint32_t> reallocSizes;
  int mallocs = 0;
  int frees = 0;
};
// The allocator callbacks take no context argument, so they reach the running test's log through
// this pointer. SetUp must set it before it installs the allocator, and it is valid only while
// that fixture object lives.
AllocLog* g_log;

N7Q_APPCALL void* LogMalloc(uint32_t size) {
  ++g_log->mallocs;
  return std::malloc(size);
}
N7Q_APPCALL void* LogRealloc(void* block, uint32_t size) {
  g_log->reallocSizes.push_back(size);
  return std::realloc(block, size);
}
N7Q_APPCALL void LogFree(void* block) {
  ++g_log->frees;
  std::free(block);
}

// Returns the named fixture's bytes, running the generator script on the first call in the
// process. A missing or empty file fails the calling test but still returns an empty vector.
Bytes Fixture(const std::string& name) {
  std::string dir = std::string(N7Q_BINARY_DIR) + "/fixtures/compression_memory";
  static bool made = false;
  if (!made) {
    std::string cmd = "python3 '" + std::string(N7Q_SOURCE_DIR) + "/tests/fixtures/compression_fixtures.py' '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    made = true;
  }
  Bytes data;
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "rb")) {
    // Held as int so that a 0xFF data byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back(uint8_t(c));
    std::fclose(f);
  }
  EXPECT_FALSE(data.empty()) << name;
  return data;
}

const uint32_t kMemoryBit = 0x00020000u;

class CompressionMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
    // As the start-up does: the Memory module calls application code through the runtime.
    RuntimeHooksInstall();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ConfigInit(), 0);
    DeviceStateGet()->moduleStartedMask |= kMemoryBit;
    ASSERT_EQ(MemoryInit(), 0);
    UserAllocator mine = {LogMalloc, LogRealloc, LogFree};
    ASSERT_EQ(n7qMemorySetUserAllocator(&mine), 0);
    CompressionInit();
  }
  void TearDown() override {
    CompressionStop();
    DeviceStateGet()->appRunningFlag = 0;
    n7qMemorySetUserAllocator(nullptr);
    MemoryTerminate();
    DeviceStateGet()->moduleStartedMask &= ~kMemoryBit;
    ConfigTerminate();
    LoaderHeapTerminate();
    n7q_test::DetachTestThread();
  }
  // GoogleTest builds a new fixture object for each test, so the tallies start from zero.
  AllocLog log;
};

TEST_F(CompressionMemoryTest, GrowingBufferCallTakesHalfAgainEachTimeThenTrims) {
  Bytes z = Fixture("grow_4000.z");
  Bytes plain = Fixture("grow_4000.bin");
  // The sizes expected below follow from this length: 1000 + 500 = 1500, then 2250, 3375 and 5062
  // (5062.5 rounded down), which holds all 4000 bytes. The last realloc trims to 4000.
  ASSERT_EQ(z.size(), 1000u);
  void* out = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(n7qCompressionDecompressBuffer(z.data(), uint32_t(z.size()), &out, &n, kCompressionDetect), 0u);
  EXPECT_EQ(log.reallocSizes, (std::vector<uint32_t>{1500, 2250, 3375, 5062, 4000}));
  ASSERT_EQ(n, 4000u);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), static_cast<uint8_t*>(out)));
  n7qFree(out);
}

TEST_F(CompressionMemoryTest, GrowingBufferCallFreesItsBufferOnFailure) {
  Bytes z = Fixture("zlib_cut_half.z");
  // A null output pointer selects the growing mode, where the call allocates the result itself.
  void* out = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(n7qCompressionDecompressBuffer(z.data(), uint32_t(z.size()), &out, &n, kCompressionDetect), 1u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(log.reallocSizes.empty());
  // However often the buffer grew, realloc disposed of the earlier blocks, so one free is left.
  // The running flag is not set here, so decoder buffers do not add to the count.
  EXPECT_EQ(log.frees, 1);
}

TEST_F(CompressionMemoryTest, GrowingBufferCallOfRawInput) {
  // Small sizes where half is rounded down: 1 + 0 = 1, 2 + 1 = 3, 5 + 2 = 7. Size 1 would not grow
  // at all by that rule.
  for (uint32_t size : {1u, 2u, 5u}) {
    SCOPED_TRACE(size);
    Bytes raw(size, 'r');
    void* out = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(n7qCompressionDecompressBuffer(raw.data(), size, &out, &n, kCompressionRaw), 0u);
    ASSERT_EQ(n, size);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), static_cast<uint8_t*>(out)));
    n7qFree(out);
  }
}

TEST_F(CompressionMemoryTest, LzmaBuffersComeFromTheApplicationHeapWhileItRuns) {
  Bytes lz = Fixture("small.lzma");
  Bytes plain = Fixture("small.bin");
  DeviceStateGet()->appRunningFlag = 1;
  void* out = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(n7qCompressionDecompressBuffer(lz.data(), uint32_t(lz.size()), &out, &n, kCompressionDetect), 0u);
  ASSERT_EQ(n, plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), static_cast<uint8_t*>(out)));
  // Must come before the counts are checked, as it supplies the one extra free.
  n7qFree(out);
  // Decoder record, probabilities, dictionary and input buffer, all given back.
  EXPECT_GE(log.mallocs, 3);
  // The output block came through realloc and so is missing from mallocs, yet its release is
  // counted: 4 mallocs would go with 5 frees.
  EXPECT_EQ(log.frees, log.mallocs + 1);

  // Without an application, the same call leaves the application's heap alone.
  DeviceStateGet()->appRunningFlag = 0;
  // Assigning in place clears the counts and keeps the address that g_log holds.
  log = AllocLog();
  // With a caller's buffer of the exact size the output needs no allocation, so a count above zero
  // would point to the decoder's buffers.
  Bytes buf(plain.size());
  out = buf.data();
  n = uint32_t(buf.size());
  ASSERT_EQ(n7qCompressionDecompressBuffer(lz.data(), uint32_t(lz.size()), &out, &n, kCompressionDetect), 0u);
  EXPECT_EQ(log.mallocs, 0);
  EXPECT_EQ(log.frees, 0);
}

}  // namespace
