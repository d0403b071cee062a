/*
 * Picks the bridge for a function by arithmetic on its slot properties, then turns the index into
 * an entry address or a name through two tables in the same order. BridgeSelect chains both steps
 * with the configured settings.
 */
#include "bridge/bridge.h"

#include "bridge/bridge_entries.h"
#include "bridge/stack_switch.h"

static const char* const kBridgeNames[kBridgeCount] = {
#define N7Q_BRIDGE(group, variant, locked, kind, clear) "Bridge" #group #variant,
#include "bridge/bridge_members.def"
#undef N7Q_BRIDGE
};

BridgeResultKind BridgeResultKindOf(int resultClass) {
  if (resultClass == 0) return kBridgeVoid;
  return resultClass <= 4 ? kBridgeWord : kBridgeLong;
}

BridgeId BridgeSelectId(uint8_t stackSwitch, uint8_t disableFast, int resultClass, int fast,
                        int noLock) {
  // A function not marked fast, or fast calls disabled, keeps the switching group. Example:
  // stackSwitch 1, fast, locked, result class 2 gives 1 * 6 + 1 * 3 + 1 = 10.
  BridgeGroup group = kBridgeGroupSwitch;
  if (!disableFast && fast) group = stackSwitch ? kBridgeGroupFast : kBridgeGroupDirect;
  int locked = noLock ? 0 : 1;
  return static_cast<BridgeId>(group * 6 + locked * 3 + BridgeResultKindOf(resultClass));
}

uintptr_t BridgeAddress(BridgeId id) {
  // An id out of range, kBridgeCount included, gives 0 instead of a read past the table.
  if (id < 0 || id >= kBridgeCount) return 0;
  return kBridgeEntries[id];
}

const char* BridgeName(BridgeId id) {
  if (id < 0 || id >= kBridgeCount) return "";
  return kBridgeNames[id];
}

uintptr_t BridgeSelect(uint8_t stackSwitch, int resultClass, int fast, int noLock) {
  return BridgeAddress(
      BridgeSelectId(stackSwitch, StackSwitchFastDisabled(), resultClass, fast, noLock));
}

BridgeId BridgeIdOf(uintptr_t address) {
  for (int i = 0; i < kBridgeCount; ++i)
    if (kBridgeEntries[i] == address) return static_cast<BridgeId>(i);
  return kBridgeCount;
}
