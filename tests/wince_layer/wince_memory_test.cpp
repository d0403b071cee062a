// Reserve and commit: states, protections and fresh zeros by VirtualQuery, and the refusals.

#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using MemoryTest = WinceTest;

MEMORY_BASIC_INFORMATION Query(const void* p) {
  MEMORY_BASIC_INFORMATION info{};
  EXPECT_EQ(VirtualQuery(p, &info, sizeof info), sizeof info);
  return info;
}

TEST_F(MemoryTest, ReserveThenCommitPagesOfIt) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 100000, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u);
  MEMORY_BASIC_INFORMATION info = Query(base);
  EXPECT_EQ(info.State, DWORD{MEM_RESERVE});
  EXPECT_EQ(info.RegionSize, 131072u) << "reservations come in 64 KB";
  char* page = static_cast<char*>(VirtualAlloc(base + 5000, 100, MEM_COMMIT, PAGE_READWRITE));
  EXPECT_EQ(page, base + 4096) << "commits start at their page";
  info = Query(page);
  EXPECT_EQ(info.State, DWORD{MEM_COMMIT});
  EXPECT_EQ(info.Protect, DWORD{PAGE_READWRITE});
  EXPECT_EQ(info.RegionSize, 4096u);
  EXPECT_EQ(info.AllocationBase, base);
  EXPECT_EQ(Query(base).State, DWORD{MEM_RESERVE});
  EXPECT_EQ(page[0], 0);
  page[10] = 42;
  ASSERT_TRUE(VirtualFree(page, 4096, MEM_DECOMMIT));
  EXPECT_EQ(Query(page).State, DWORD{MEM_RESERVE});
  ASSERT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);
  EXPECT_EQ(page[10], 0) << "a page committed again is fresh";
  EXPECT_FALSE(VirtualFree(base, 4096, MEM_RELEASE)) << "a release names the whole reservation";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_EQ(Query(base).State, DWORD{MEM_FREE});
}

TEST_F(MemoryTest, ReserveAndCommitAtOnceGiveAWritableRegion) {
  uint32_t* words = static_cast<uint32_t*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(words, nullptr);
  words[16383] = 7;
  EXPECT_EQ(Query(words).RegionSize, 65536u);
  EXPECT_TRUE(VirtualFree(words, 0, MEM_RELEASE));
}

struct RefusalRow {
  const char* name;
  DWORD size, type, protect;
  DWORD error;
};

class MemoryRefusalTest : public WinceTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(MemoryRefusalTest, Refuses) {
  const RefusalRow& row = GetParam();
  EXPECT_EQ(VirtualAlloc(nullptr, row.size, row.type, row.protect), nullptr);
  EXPECT_EQ(GetLastError(), row.error);
}

INSTANTIATE_TEST_SUITE_P(Rows, MemoryRefusalTest, ::testing::Values(
    RefusalRow{"no_size", 0, MEM_RESERVE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
    RefusalRow{"unknown_type", 4096, MEM_RELEASE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
    RefusalRow{"unknown_protection", 4096, MEM_RESERVE, 0x3, ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryTest, CommittingOutsideAReservationIsRefused) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS));
  EXPECT_EQ(VirtualAlloc(base + 60000, 8192, MEM_COMMIT, PAGE_READWRITE), nullptr) << "runs past its end";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_FALSE(VirtualFree(base + 65536, 0, MEM_RELEASE));
  VirtualFree(base, 0, MEM_RELEASE);
}

}  // namespace
