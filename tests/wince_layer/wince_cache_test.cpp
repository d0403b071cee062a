// The instruction cache flush: only the current process can be named, each call is logged
// with its process, base and size, and on ARM code rewritten in place runs in its new form.

#include <gtest/gtest.h>

#include <string.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using CacheTest = WinceTest;

struct FlushRow {
  const char* name;
  HANDLE process;
  const void* base;
  DWORD size;
  BOOL result;
  DWORD error;  // the last error after a refusal
};

TEST_F(CacheTest, OnlyTheCurrentProcessIsFlushed) {
  static const char code[16] = {};
  const FlushRow rows[] = {
      {"the whole cache", GetCurrentProcess(), nullptr, 0, TRUE, 0},
      {"a range", GetCurrentProcess(), code, sizeof code, TRUE, 0},
      {"another process", reinterpret_cast<HANDLE>(intptr_t{0x1234}), nullptr, 0, FALSE, ERROR_INVALID_HANDLE},
      {"no handle", nullptr, nullptr, 0, FALSE, ERROR_INVALID_HANDLE},
      {"the invalid handle", INVALID_HANDLE_VALUE, nullptr, 0, FALSE, ERROR_INVALID_HANDLE},
  };
  for (const FlushRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture's own SetUp ran before the body, so each row ends that device and starts
    // another. Without it the log would still hold the earlier rows' flushes and the count of 1
    // below would fail from the second row on.
    TearDown();
    SetUp();
    SetLastError(0);
    EXPECT_EQ(FlushInstructionCache(row.process, row.base, row.size), row.result);
    if (!row.result) {
      EXPECT_EQ(GetLastError(), row.error);
    }
    ASSERT_EQ(WinceCallsOf("FlushInstructionCache"), 1);
    // The newest entry has to be the flush, so the GetLastError above must leave no entry of its
    // own.
    WinceCall call = WinceCallAt(WinceCallCount() - 1);
    ASSERT_STREQ(call.name, "FlushInstructionCache");
    ASSERT_EQ(call.count, 3);
    // The log holds 32-bit arguments. On a 64-bit host a handle or pointer keeps just its low 32
    // bits, so the expected value is cut the same way.
    EXPECT_EQ(call.args[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row.process)));
    EXPECT_EQ(call.args[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row.base)));
    EXPECT_EQ(call.args[2], row.size);
  }
}

TEST_F(CacheTest, TheCurrentProcessIsItsPseudoHandle) {
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(intptr_t{0x42}));
  EXPECT_NE(GetCurrentProcess(), INVALID_HANDLE_VALUE);
}

TEST_F(CacheTest, AnInjectedFailureIsTheSystems) {
  // The rule hits the first call after it and no other, which is why the same flush succeeds at
  // the end.
  WinceFailCall("FlushInstructionCache", 1, ERROR_GEN_FAILURE);
  EXPECT_FALSE(FlushInstructionCache(GetCurrentProcess(), nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_GEN_FAILURE});
  EXPECT_TRUE(FlushInstructionCache(GetCurrentProcess(), nullptr, 0));
}

#if defined(__arm__)
// mov r0, #n; bx lr
void WriteReturn(uint32_t* code, uint8_t n) {
  // The low eight bits are the immediate, so a uint8_t can't spill into the rest of the
  // instruction: n = 5 gives 0xE3A00005.
  code[0] = 0xE3A00000u | n;
  code[1] = 0xE12FFF1Eu;
}

TEST_F(CacheTest, RewrittenCodeRunsInItsNewForm) {
  auto* code = static_cast<uint32_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_EXECUTE_READWRITE));
  ASSERT_NE(code, nullptr);
  using Function = int (*)();
  Function run = reinterpret_cast<Function>(code);
  WriteReturn(code, 5);
  ASSERT_TRUE(FlushInstructionCache(GetCurrentProcess(), nullptr, 0));
  EXPECT_EQ(run(), 5);
  // The address stays the same, so a stale instruction cache could still return 5. The flush has
  // to come between the write and the call.
  WriteReturn(code, 9);
  ASSERT_TRUE(FlushInstructionCache(GetCurrentProcess(), nullptr, 0));
  EXPECT_EQ(run(), 9);
  WriteReturn(code, 11);
  // Eight bytes are the two instructions WriteReturn wrote; here a range is flushed instead of the
  // whole cache.
  ASSERT_TRUE(FlushInstructionCache(GetCurrentProcess(), code, 8));
  EXPECT_EQ(run(), 11);
  EXPECT_TRUE(VirtualFree(code, 0, MEM_RELEASE));
}
#endif

}  // namespace
