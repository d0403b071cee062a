#include "bridge_asm.h"
#include "bridge/bridge_entries.h"

#define ENTRY(name) reinterpret_cast<uintptr_t>(&name)
const uintptr_t kBridgeEntries[kBridgeCount] = {
  ENTRY(BridgeSwitchVoid), ENTRY(BridgeSwitchWord), ENTRY(BridgeSwitchLong),
  ENTRY(BridgeSwitchLockedVoid), ENTRY(BridgeSwitchLockedWord), ENTRY(BridgeSwitchLockedLong),
  ENTRY(BridgeFastVoid), ENTRY(BridgeFastWord), ENTRY(BridgeFastLong),
  ENTRY(BridgeFastLockedVoid), ENTRY(BridgeFastLockedWord), ENTRY(BridgeFastLockedLong),
  ENTRY(BridgeDirectVoid), ENTRY(BridgeDirectWord), ENTRY(BridgeDirectLong),
  ENTRY(BridgeDirectLockedVoid), ENTRY(BridgeDirectLockedWord), ENTRY(BridgeDirectLockedLong),
};
#undef ENTRY

#include <stddef.h>

#include "bridge/stack_switch.h"

// bridges.S reads these fields by fixed offset.
static_assert(offsetof(StackSwitchRecord, appSp) == 0, "SSR_APPSP");
static_assert(offsetof(StackSwitchRecord, loaderSp) == 8, "SSR_LOADERSP");
static_assert(offsetof(StackSwitchRecord, appStackTop) == 12, "SSR_TOP");
static_assert(offsetof(StackSwitchRecord, appStackBase) == 16, "SSR_BASE");
