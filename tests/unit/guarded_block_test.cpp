// Guarded OS blocks: the guard pages really fault, GuardedFind's one-page window, executable
// code blocks and MemoryProtect's argument rules.
#include <gtest/gtest.h>
#include <string.h>

#include "fault_expect.h"
#include "memory/memory.h"

namespace {

constexpr uintptr_t kPage = 4096;

TEST(GuardedBlock, LayoutAndRecord) {
  uint8_t* p = static_cast<uint8_t*>(n7qMallocOSGuarded(5000, "tiles", 1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kPage, 0u);
  memset(p, 0xAB, 8192);  // the whole of both data pages is usable
  GuardedBlock* g = GuardedFind(reinterpret_cast<uintptr_t>(p));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->base, p - kPage);
  EXPECT_EQ(g->total, 4u * kPage);
  EXPECT_STREQ(g->name, "tiles");
  GuardedFree(p);
  EXPECT_EQ(GuardedFind(reinterpret_cast<uintptr_t>(p)), nullptr);
  GuardedFree(nullptr);
}

TEST(GuardedBlock, FindWindowReachesOnePageBeyondEachGuard) {
  uint8_t* a = static_cast<uint8_t*>(n7qMallocOSGuarded(100, "first", 0));
  uint8_t* b = static_cast<uint8_t*>(n7qMallocOSGuarded(100, "second", 0));
  ASSERT_TRUE(a && b);
  uintptr_t base = reinterpret_cast<uintptr_t>(a) - kPage;
  uintptr_t end = base + 3 * kPage;
  struct {
    uintptr_t address;
    bool found;
  } rows[] = {
      {base - kPage, false},      // the window's lower bound is excluded
      {base - kPage + 1, true},   // within one page below
      {base, true},               // leading guard page
      {base + kPage + 50, true},  // data
      {end - 1, true},            // trailing guard page
      {end + kPage - 1, true},    // within one page above
  };
  for (auto& r : rows) {
    GuardedBlock* g = GuardedFind(r.address);
    bool names_a = g && g->base == reinterpret_cast<uint8_t*>(base);
    // Blocks may neighbour each other; only "a" is asked about, and the first match in
    // creation order is "a" whenever its window contains the address.
    EXPECT_EQ(names_a, r.found) << "offset " << (intptr_t)(r.address - base);
  }
  GuardedBlock* gb = GuardedFind(reinterpret_cast<uintptr_t>(b));
  ASSERT_NE(gb, nullptr);
  EXPECT_STREQ(gb->name, "second");
  GuardedFree(a);
  GuardedFree(b);
}

TEST(GuardedBlockDeathTest, WritePastTheEndFaults) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        uint8_t* p = static_cast<uint8_t*>(n7qMallocOSGuarded(4096, "edge", 0));
        if (!p) exit(0);
        p[4095] = 1;  // last byte: fine
        p[4096] = 1;  // first byte of the trailing guard page
        exit(0);
      },
      N7Q_FAULT_EXIT, N7Q_FAULT_TEXT);
}

TEST(GuardedBlockDeathTest, WriteBeforeTheStartFaults) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        volatile uint8_t* p = static_cast<uint8_t*>(n7qMallocOSGuarded(64, "edge", 0));
        if (!p) exit(0);
        p[-1] = 1;
        exit(0);
      },
      N7Q_FAULT_EXIT, N7Q_FAULT_TEXT);
}

TEST(GuardedBlock, CodeBlocksExecute) {
#if defined(__arm__)
  const uint32_t code[] = {0xE3A0002Au, 0xE12FFF1Eu};  // mov r0, #42; bx lr
#else
  const uint8_t code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
#endif
  uint8_t* p = static_cast<uint8_t*>(MemoryCodeAlloc(sizeof(code)));
  ASSERT_NE(p, nullptr);
  memcpy(p, code, sizeof(code));
  __builtin___clear_cache(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p) + sizeof(code));
  int (*fn)() = reinterpret_cast<int (*)()>(p);
  EXPECT_EQ(fn(), 42);
  GuardedBlock* g = GuardedFind(reinterpret_cast<uintptr_t>(p));
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->name, "Code");
  MemoryCodeFree(p);
}

TEST(GuardedBlock, ProtectArguments) {
  uint8_t* p = static_cast<uint8_t*>(n7qMallocOSGuarded(4096, "prot", 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemoryProtect(nullptr, 4096, 3), 1);
  EXPECT_EQ(MemoryProtect(p, 0, 3), 1);
  p[0] = 9;
  EXPECT_EQ(MemoryProtect(p, 4096, 1), 0);
  EXPECT_EQ(p[0], 9);  // still readable
  EXPECT_EQ(MemoryProtect(p, 4096, 3), 0);
  p[0] = 5;
  GuardedFree(p);
}

}  // namespace
