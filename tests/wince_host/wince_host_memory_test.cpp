// Heap regions: address space reserved and committed as a whole; a refusal at either step
// leaves nothing behind and raises the out-of-memory flag.

#include <gtest/gtest.h>
#include <string.h>

#include "host/host_memory.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "wince_api.h"
#include "wince_control.h"

using namespace wce;

namespace {

// Checks the region allocator from two sides: the log of VirtualAlloc and VirtualFree calls shows
// the order and arguments, and VirtualQuery shows the state the pages end up in. Refusals are
// injected by call number, so one table covers both steps. The last test covers the small-block
// functions, which must work without VirtualAlloc.
class RegionTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    // Cleared before and after, so a flag raised by a refusal row cannot reach a test that expects
    // 0.
    MemoryOutOfMemoryFlagClear();
  }
  void TearDown() override {
    MemoryOutOfMemoryFlagClear();
    WinceHostTest::TearDown();
  }
  // A failed query leaves the zeroed struct, and 0 matches neither MEM_COMMIT nor MEM_FREE, so the
  // expectation fails.
  static DWORD State(void* p) {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(p, &info, sizeof(info));
    return info.State;
  }
};

TEST_F(RegionTest, ReservesThenCommitsReadWrite) {
  // 196708 bytes, no multiple of a page: the logged calls must carry it unrounded, and the last
  // byte lies in a partly used page.
  const uint32_t size = 3 * 65536 + 100;
  uint8_t* region = static_cast<uint8_t*>(HostMemoryRegionAlloc(nullptr, size));
  ASSERT_NE(region, nullptr);
  auto calls = CallsNamed({"VirtualAlloc"});
  ASSERT_EQ(calls.size(), 2u) << Describe(calls);
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{0, size, MEM_RESERVE, PAGE_NOACCESS}));
  EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region)), size,
                                                   MEM_COMMIT, PAGE_READWRITE}));
  // The whole of it is there to write.
  memset(region, 0xA5, size);
  EXPECT_EQ(region[size - 1], 0xA5);
  EXPECT_EQ(State(region), static_cast<DWORD>(MEM_COMMIT));
  EXPECT_EQ(State(region + size - 1), static_cast<DWORD>(MEM_COMMIT));
  EXPECT_EQ(MemoryOutOfMemoryFlag(), 0);
  HostMemoryRegionFree(nullptr, region);
  auto freed = CallsNamed({"VirtualFree"});
  ASSERT_EQ(freed.size(), 1u);
  // MEM_RELEASE takes the base address with a size of 0; any other size makes VirtualFree fail.
  EXPECT_EQ(freed[0].args, (std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region)), 0,
                                                   MEM_RELEASE}));
  EXPECT_EQ(State(region), static_cast<DWORD>(MEM_FREE));
}

TEST_F(RegionTest, RefusalTable) {
  struct Row {
    const char* name;
    int nth_alloc;  // the VirtualAlloc call that is refused
    int frees;      // reservations given back
  } rows[] = {
      {"reservation refused", 1, 0},
      {"commit refused", 2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs a fresh call log: without it the second row would count 1 + 2 = 3 allocations
    // instead of 2.
    TearDown();
    SetUp();
    WinceFailCall("VirtualAlloc", row.nth_alloc, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(HostMemoryRegionAlloc(nullptr, 65536), nullptr);
    EXPECT_EQ(MemoryOutOfMemoryFlag(), 1);
    EXPECT_EQ(static_cast<int>(CallsNamed({"VirtualAlloc"}).size()), row.nth_alloc);
    auto freed = CallsNamed({"VirtualFree"});
    ASSERT_EQ(static_cast<int>(freed.size()), row.frees);
    if (row.frees) {
      // The caller got null, so the log is the only source of the reservation's address.
      void* reserved = reinterpret_cast<void*>(static_cast<uintptr_t>(freed[0].args[0]));
      EXPECT_EQ(freed[0].args[2], static_cast<uint32_t>(MEM_RELEASE));
      EXPECT_EQ(State(reserved), static_cast<DWORD>(MEM_FREE)) << "no reservation is left unusable";
    }
  }
}

TEST_F(RegionTest, BlocksComeFromTheCLibrary) {
  char* block = static_cast<char*>(HostMemoryAlloc(40));
  ASSERT_NE(block, nullptr);
  strcpy(block, "region-free block");
  block = static_cast<char*>(HostMemoryRealloc(block, 4000));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "region-free block");
  HostMemoryFree(block);
  EXPECT_EQ(WinceCallsOf("VirtualAlloc"), 0);
}

}  // namespace
