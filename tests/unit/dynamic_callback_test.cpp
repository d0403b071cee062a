// The dynamic-callback table: thunk layout, reuse per function, bridge choice, exhaustion.
#include <gtest/gtest.h>

#include "thread_state_fixture.h"
#include "bridge/bridge.h"
#include "bridge/dynamic_callback.h"
#include "bridge/stack_switch.h"
#include "debug/debug_module.h"

namespace {

// Tests a table of 16-byte thunks that stand in for function addresses. The fixture lends its own
// memory to DynamicCallbackTableInit, and each test asks DynamicCallbackGet for thunks and reads
// them back as four 32-bit words. Words 0 and 1 are the same in each free thunk, word 2 takes the
// function address, and word 3 the bridge. TearDown takes the table away again, because the memory
// dies with the fixture.
uintptr_t Word(const void* thunk, int i) { return static_cast<const uint32_t*>(thunk)[i]; }

class DynamicCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugSetMessageHook([](const char*, int) { return static_cast<int>(kErrorContinue); });
    StackSwitchConfigureValues(1, 0);
    DynamicCallbackTableInit(table_);
  }
  void TearDown() override {
    DynamicCallbackTableInit(nullptr);
    DebugSetMessageHook(nullptr);
  }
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

TEST_F(DynamicCallback, SameFunctionSameThunkWhateverTheFlags) {
  int f1 = 0, f2 = 0;
  void* t1 = DynamicCallbackGet(&f1, 4, 1, 0);
  ASSERT_EQ(static_cast<void*>(table_), t1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&f1), Word(t1, 2));
  EXPECT_EQ(kBridgeFastLockedWord, BridgeIdOf(Word(t1, 3)));
  // Reuse goes by the function address alone: the other size and flags are ignored, and the bridge
  // picked by the first request stays.
  EXPECT_EQ(t1, DynamicCallbackGet(&f1, 0, 0, 1));
  EXPECT_EQ(kBridgeFastLockedWord, BridgeIdOf(Word(t1, 3)));
  void* t2 = DynamicCallbackGet(&f2, 8, 0, 1);
  EXPECT_EQ(static_cast<void*>(table_ + 16), t2);
  EXPECT_EQ(kBridgeSwitchLong, BridgeIdOf(Word(t2, 3)));
  EXPECT_EQ(nullptr, DynamicCallbackGet(nullptr, 4, 0, 0));
}

TEST_F(DynamicCallback, StackSwitchOffSelectsDirect) {
  // Must come before the first request for f, since a thunk keeps the bridge chosen when it was
  // made.
  StackSwitchConfigureValues(0, 0);
  int f = 0;
  EXPECT_EQ(kBridgeDirectLockedVoid, BridgeIdOf(Word(DynamicCallbackGet(&f, 0, 1, 0), 3)));
}

TEST_F(DynamicCallback, FiveHundredThirteenthFunctionGetsNull) {
  // Only the addresses matter: one byte each gives distinct keys, and nothing is called through
  // them.
  static uint8_t functions[kDynamicCallbackCount + 1];
  for (uint32_t i = 0; i < kDynamicCallbackCount; ++i)
    ASSERT_EQ(static_cast<void*>(table_ + 16 * i), DynamicCallbackGet(&functions[i], 4, 0, 0)) << i;
  EXPECT_EQ(nullptr, DynamicCallbackGet(&functions[kDynamicCallbackCount], 4, 0, 0));
  EXPECT_STREQ("Out of dynamic callback space!", DebugReportText());
  // Known functions are still served from the full table.
  EXPECT_EQ(static_cast<void*>(table_ + 16 * 7), DynamicCallbackGet(&functions[7], 0, 0, 0));
}

TEST(DynamicCallbackNoTable, NullBeforeAnyImage) {
  DynamicCallbackTableInit(nullptr);
  int f = 0;
  EXPECT_EQ(nullptr, DynamicCallbackGet(&f, 4, 0, 0));
}

}  // namespace
