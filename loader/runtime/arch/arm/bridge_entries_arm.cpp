/*
 * Builds the bridge address table from the list that also declares the bridges, and checks at
 * compile time the record offsets the assembly relies on.
 */
#include "bridge_asm.h"
#include "bridge/bridge_entries.h"

// A list longer than kBridgeCount does not compile.
const uintptr_t kBridgeEntries[kBridgeCount] = {
#define N7Q_BRIDGE(group, variant, locked, kind, clear) reinterpret_cast<uintptr_t>(&Bridge##group##variant),
#include "bridge/bridge_members.def"
#undef N7Q_BRIDGE
};

#include <stddef.h>

#include "bridge/stack_switch.h"

// bridges.S reads these fields by fixed offset.
static_assert(offsetof(StackSwitchRecord, appSp) == 0, "SSR_APPSP");
static_assert(offsetof(StackSwitchRecord, loaderSp) == 8, "SSR_LOADERSP");
static_assert(offsetof(StackSwitchRecord, appStackTop) == 12, "SSR_TOP");
static_assert(offsetof(StackSwitchRecord, appStackBase) == 16, "SSR_BASE");
