// The shared code follows the host's traits where the hosts' forms differ: the loader heap's
// region, guarded or plain blocks, what a library free answers, the compression library version,
// who checks signatures, whether the debug-break setting exists.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "compression/compression.h"
#include "config/config.h"
#include "crypto/crypto.h"
#include "debug/debug_module.h"
#include "ext/extension_builtins.h"
#include "host_fake_control.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"
#include "thread_state_fixture.h"

namespace {

// Each test changes a field of the shared `host_traits`, calls the loader through its ordinary
// functions and checks that the result follows the field. The traits outlive a test, so the
// fixture resets them on both sides of it, and it attaches the thread before the body runs. Tests
// that need the loader heap, compression, crypto or config start these themselves and stop them at
// the end, with the heap up before compression and down after it.
class HostTraitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::TraitsReset();
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
    MemoryReportSinkSet([](const char*) {});
  }
  void TearDown() override {
    MemoryReportSinkSet(nullptr);
    n7q_test::DetachTestThread();
    n7q_test::TraitsReset();
  }
};

TEST_F(HostTraitsTest, LoaderHeapRegionIsTheHostsSize) {
  // Two sizes show that the region follows the trait and is no constant. The heap is terminated in
  // each pass so that the next init builds a region of the new size.
  for (uint32_t bytes : {10240u, 30000u}) {
    n7q_test::host_traits.loaderHeapBytes = bytes;
    ASSERT_EQ(0, LoaderHeapInit());
    EXPECT_EQ(bytes, MemoryStateGet()->loaderHeap->regionSize);
    LoaderHeapTerminate();
  }
}

TEST_F(HostTraitsTest, PlainBlocksWithoutPageProtection) {
  // Cleared first, so that the flag check in the loop speaks only for these allocations.
  MemoryOutOfMemoryFlagClear();
  const struct {
    uint8_t guarded;
    bool recorded;
  } rows[] = {{0, false}, {1, true}};
  for (const auto& row : rows) {
    n7q_test::host_traits.guardedMemory = row.guarded;
    void* block = n7qMallocOSGuarded(100, "given", 0);
    ASSERT_NE(nullptr, block) << (int)row.guarded;
    // The record is looked up by the block's address: a plain block has none, yet the same
    // GuardedFree below takes both kinds.
    EXPECT_EQ(row.recorded, GuardedFind(reinterpret_cast<uintptr_t>(block)) != nullptr) << (int)row.guarded;
    EXPECT_EQ(0, MemoryOutOfMemoryFlag());
    GuardedFree(block);
  }
}

// The role answers 0 / 1 on every host; the application hears the host's own convention.
TEST_F(HostTraitsTest, LibraryFreeAnswersTheHostsConvention) {
  // With 1 a successful free answers 1 and a null handle 0; with 0 the two answers swap, as with
  // dlclose, where 0 is success.
  for (int32_t closed : {1, 0}) {
    n7q_test::host_traits.libraryClosed = closed;
    void* handle = LibraryLoad("libm.so.6");
    ASSERT_NE(nullptr, handle) << LibraryGetError();
    EXPECT_EQ(closed, LibraryFree(handle)) << "closed";
    EXPECT_EQ(!closed, LibraryFree(nullptr)) << "nothing to close";
  }
}

TEST_F(HostTraitsTest, InflateAsksForTheHostsLibraryVersion) {
  std::vector<uint8_t> plain(1000, 'n');
  uLongf packedLength = compressBound(plain.size());
  std::vector<uint8_t> packed(packedLength);
  // compress replaces the bound in packedLength with the real size, so that length is passed on
  // below, not packed.size().
  ASSERT_EQ(Z_OK, compress(packed.data(), &packedLength, plain.data(), plain.size()));
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, CompressionInit());
  // zlib refuses an interface of another major version: the text is what reaches it.
  const struct {
    const char* version;
    uint32_t result;
  } rows[] = {{"1.2.3", 0}, {"1.1.3", 0}, {"2.0.0", 1}};
  for (const auto& row : rows) {
    n7q_test::host_traits.zlibVersion = row.version;
    std::vector<uint8_t> out(2000);
    void* output = out.data();
    // Goes in as the room available, 2000, and comes back as the bytes written: 1000, or 0 when
    // refused.
    uint32_t outputLength = out.size();
    EXPECT_EQ(row.result, CompressionDecompressBufferInternal(packed.data(), packedLength, &output, &outputLength, 0))
        << row.version;
    EXPECT_EQ(row.result ? 0u : 1000u, outputLength) << row.version;
  }
  CompressionStop();
  LoaderHeapTerminate();
}

TEST_F(HostTraitsTest, SignaturesGoToThePlatformWhereTheHostChecksThem) {
  ASSERT_EQ(0, CryptoInit());
  const uint8_t signature[128] = {1}, hash[20] = {2}, modulus[128] = {0xC3}, exponent[3] = {1, 0, 1};
  n7q_test::rsa_verify_calls.clear();
  n7q_test::host_traits.rsaVerify = n7q_test::FakeRsaVerify;
  for (int answer : {0, 1}) {
    n7q_test::rsa_verify_answer = answer;
    EXPECT_EQ(answer, n7qCryptoSignatureVerify(signature, 128, hash, 20, modulus, 128, exponent, 3));
  }
  ASSERT_EQ(2u, n7q_test::rsa_verify_calls.size());
  const n7q_test::RsaVerifyCall& call = n7q_test::rsa_verify_calls[0];
  // These compare addresses, not bytes: the caller's own buffers must reach the platform.
  EXPECT_EQ(signature, call.signature);
  EXPECT_EQ(128, call.signatureLength);
  EXPECT_EQ(hash, call.hash);
  EXPECT_EQ(20, call.hashLength);
  EXPECT_EQ(modulus, call.modulus);
  EXPECT_EQ(128, call.modulusLength);
  EXPECT_EQ(exponent, call.exponent);
  EXPECT_EQ(3, call.exponentLength);
  // The fake's answer is still 1 from the loop, so the result alone proves nothing; the unchanged
  // call count does.
  EXPECT_EQ(1, n7qCryptoSignatureVerify(signature, 128, nullptr, 20, modulus, 128, exponent, 3));
  EXPECT_EQ(2u, n7q_test::rsa_verify_calls.size()) << "bad arguments are refused before";
  // The loader's own check: the platform is not asked, and this block is no signature.
  n7q_test::host_traits.rsaVerify = nullptr;
  // A stray call to the fake would now answer 0 and fail the next check.
  n7q_test::rsa_verify_answer = 0;
  EXPECT_NE(0, n7qCryptoSignatureVerify(signature, 128, hash, 20, modulus, 128, exponent, 3));
  EXPECT_EQ(2u, n7q_test::rsa_verify_calls.size());
  n7q_test::rsa_verify_answer = 1;
  CryptoTerminate();
}

TEST_F(HostTraitsTest, NoDebugBreakSettingOnAHostWithoutOne) {
  ASSERT_EQ(0, ConfigInit());
  ConfigSet("commandline", "db", "1", 1);
  EXPECT_EQ(1, n7qDebugDebuggerAttached());
  // The "db" setting stays at 1, so the changed answer can come only from the trait.
  n7q_test::host_traits.debugBreakSetting = 0;
  EXPECT_EQ(0, n7qDebugDebuggerAttached());
  DebugBreakIfAttached();  // would stop the test at a breakpoint
  ConfigTerminate();
}

}  // namespace
