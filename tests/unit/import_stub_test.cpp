// Import stubs and the dynamic-callback table.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/bridge.h"
#include "bridge/dynamic_callback.h"
#include "bridge/import_stub.h"
#include "bridge/stack_switch.h"

namespace {

// The 20-byte stub is the 16-byte one behind four more bytes, which is why its ARM entry is at
// offset 4 and the other's at 0. Both values are stored low byte first, so 0x11223344 appears as
// 44 33 22 11.
TEST(ImportStub, BothForms) {
  struct Row { uint32_t size; std::vector<uint8_t> bytes; };
  const Row rows[] = {
    {16, {0x00, 0xC0, 0x9F, 0xE5, 0x00, 0xF0, 0x9F, 0xE5, 0x44, 0x33, 0x22, 0x11,
          0x88, 0x77, 0x66, 0x55, 0xEE}},
    {20, {0x78, 0x47, 0xC0, 0x46, 0x00, 0xC0, 0x9F, 0xE5, 0x00, 0xF0, 0x9F, 0xE5,
          0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xEE}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    alignas(4) uint8_t buf[24];
    for (uint8_t& b : buf) b = 0xEE;  // the byte after the stub must stay untouched
    ASSERT_EQ(0, ImportStubWrite(buf, row.size, 0x11223344u, 0x55667788u));
    EXPECT_EQ(row.bytes, std::vector<uint8_t>(buf, buf + row.size + 1));
    EXPECT_EQ(0x11223344u, ImportStubFunction(buf, row.size));
    EXPECT_EQ(0x55667788u, ImportStubBridge(buf, row.size));
    EXPECT_EQ(row.size == 20 ? 4u : 0u, ImportStubArmEntry(row.size));
  }
  // 12 is neither stub size, so the write is refused with 1 and the zeroed buffer keeps its first
  // byte.
  alignas(4) uint8_t buf[24] = {};
  EXPECT_EQ(1, ImportStubWrite(buf, 12, 1, 2));
  EXPECT_EQ(0u, buf[0]);
}

// Gives each test a fresh table with stack switching on. The table is a member of the fixture, so
// TearDown must detach it before that memory goes away.
class DynamicCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    StackSwitchConfigureValues(1, 0);
    DynamicCallbackTableInit(table_);
  }
  void TearDown() override { DynamicCallbackTableInit(nullptr); }
  alignas(16) uint8_t table_[kDynamicCallbackTableSize];
};

TEST_F(DynamicCallback, InitWritesFreeThunks) {
  for (uint32_t i = 0; i < kDynamicCallbackCount; ++i) {
    const uint32_t* w = reinterpret_cast<const uint32_t*>(table_ + 16 * i);
    ASSERT_EQ(0xE59FC000u, w[0]);
    ASSERT_EQ(0xE59FF000u, w[1]);
    ASSERT_EQ(0u, w[2]);
    ASSERT_EQ(0u, w[3]);
  }
}

// The first request fixes a thunk's bridge: asking for f1 again with other arguments returns the
// same thunk and leaves the bridge alone. f2 takes the next 16-byte slot and gets a bridge from
// its own arguments.
TEST_F(DynamicCallback, SameFunctionSameThunkWhateverTheFlags) {
  int f1 = 0, f2 = 0;
  void* t1 = DynamicCallbackGet(&f1, 4, 1, 0);
  ASSERT_EQ(static_cast<void*>(table_), t1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&f1), ImportStubFunction(t1, 16));
  EXPECT_EQ(kBridgeFastLockedWord, BridgeIdOf(ImportStubBridge(t1, 16)));
  EXPECT_EQ(t1, DynamicCallbackGet(&f1, 0, 0, 1));
  EXPECT_EQ(kBridgeFastLockedWord, BridgeIdOf(ImportStubBridge(t1, 16)));
  void* t2 = DynamicCallbackGet(&f2, 8, 0, 1);
  EXPECT_EQ(static_cast<void*>(table_ + 16), t2);
  EXPECT_EQ(kBridgeSwitchLong, BridgeIdOf(ImportStubBridge(t2, 16)));
  EXPECT_EQ(nullptr, DynamicCallbackGet(nullptr, 4, 0, 0));
}

// SetUp initialised the table with switching on, so the direct bridge here shows that the setting
// is read when a thunk is handed out.
TEST_F(DynamicCallback, StackSwitchOffSelectsDirect) {
  StackSwitchConfigureValues(0, 0);
  int f = 0;
  EXPECT_EQ(kBridgeDirectLockedVoid, BridgeIdOf(ImportStubBridge(DynamicCallbackGet(&f, 0, 1, 0), 16)));
}

// One array byte stands for each function; only the distinct addresses matter, as nothing is
// called.
TEST_F(DynamicCallback, FiveHundredThirteenthFunctionGetsNull) {
  static uint8_t functions[kDynamicCallbackCount + 1];
  for (uint32_t i = 0; i < kDynamicCallbackCount; ++i)
    ASSERT_EQ(static_cast<void*>(table_ + 16 * i), DynamicCallbackGet(&functions[i], 4, 0, 0)) << i;
  EXPECT_EQ(nullptr, DynamicCallbackGet(&functions[kDynamicCallbackCount], 4, 0, 0));
  // Known functions are still served from the full table.
  EXPECT_EQ(static_cast<void*>(table_ + 16 * 7), DynamicCallbackGet(&functions[7], 0, 0, 0));
}

TEST(DynamicCallbackNoTable, NullBeforeAnyImage) {
  DynamicCallbackTableInit(nullptr);
  int f = 0;
  EXPECT_EQ(nullptr, DynamicCallbackGet(&f, 4, 0, 0));
}

}  // namespace
