// BridgeSelect over every combination of StackSwitch, StackSwitchDisableFast, result class,
// fast and no-lock.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "thread_state_fixture.h"
#include "bridge/bridge.h"
#include "bridge/stack_switch.h"

namespace {

// {StackSwitch, StackSwitchDisableFast, fast} -> group name.
struct GroupRow { int stackSwitch, disableFast, fast; const char* group; };
// Fast set with disableFast clear leaves the Switch group: stackSwitch 0 then gives Direct and 1
// gives Fast. The other six combinations stay on Switch.
const GroupRow kGroups[] = {
  {0, 0, 0, "Switch"}, {0, 0, 1, "Direct"}, {0, 1, 0, "Switch"}, {0, 1, 1, "Switch"},
  {1, 0, 0, "Switch"}, {1, 0, 1, "Fast"},   {1, 1, 0, "Switch"}, {1, 1, 1, "Switch"},
};

// Result class (the low nibble of the slot flags) -> result kind name.
const char* KindOf(int resultClass) {
  // Index 0 is Void, 1 to 4 are Word and 5 to 15 are Long. Sixteen entries cover a full nibble; a
  // larger index would read past the table.
  static const char* const kKinds[16] = {"Void", "Word", "Word", "Word", "Word", "Long",
                                         "Long", "Long", "Long", "Long", "Long", "Long",
                                         "Long", "Long", "Long", "Long"};
  return kKinds[resultClass];
}

TEST(BridgeSelect, EveryCombination) {
  for (const GroupRow& g : kGroups)
    for (int resultClass = 0; resultClass < 16; ++resultClass)
      for (int noLock = 0; noLock <= 1; ++noLock) {
        // Row {1, 0, 1} with class 4 and noLock 0 builds "BridgeFastLockedWord".
        std::string expected = std::string("Bridge") + g.group + (noLock ? "" : "Locked") +
                               KindOf(resultClass);
        BridgeId id = BridgeSelectId(g.stackSwitch, g.disableFast, resultClass, g.fast, noLock);
        EXPECT_EQ(expected, BridgeName(id))
            << "StackSwitch " << g.stackSwitch << " DisableFast " << g.disableFast
            << " class " << resultClass << " fast " << g.fast << " noLock " << noLock;
      }
}

TEST(BridgeSelect, ConfiguredDisableFastAndDistinctAddresses) {
  // BridgeSelect takes no disableFast argument, so the second configured value supplies it. The
  // same two calls move from Fast and Direct to Switch once it becomes 1.
  StackSwitchConfigureValues(1, 0);
  EXPECT_EQ(kBridgeFastLockedWord, BridgeIdOf(BridgeSelect(1, 4, 1, 0)));
  EXPECT_EQ(kBridgeDirectLong, BridgeIdOf(BridgeSelect(0, 8, 1, 1)));
  StackSwitchConfigureValues(1, 1);
  EXPECT_EQ(kBridgeSwitchLockedWord, BridgeIdOf(BridgeSelect(1, 4, 1, 0)));
  EXPECT_EQ(kBridgeSwitchLong, BridgeIdOf(BridgeSelect(0, 8, 1, 1)));
  StackSwitchConfigureValues(1, 0);

  std::set<uintptr_t> seen;
  for (int i = 0; i < kBridgeCount; ++i) {
    uintptr_t a = BridgeAddress(static_cast<BridgeId>(i));
    EXPECT_NE(0u, a);
    // insert reports false for an address already seen, so two ids sharing one address fail here.
    EXPECT_TRUE(seen.insert(a).second) << BridgeName(static_cast<BridgeId>(i));
    EXPECT_EQ(i, BridgeIdOf(a));
  }
  // An address that belongs to no bridge maps to kBridgeCount, one past the last valid id.
  EXPECT_EQ(kBridgeCount, BridgeIdOf(0));
}

}  // namespace
