// The bridge family: the entry points through which application code calls loader
// functions, and the choice of one for a function's slot flags.
#pragma once

#include <stdint.h>

// kBridge<group><variant> in bridge_members.def order: index = group * 6 + locked * 3 + kind.
enum BridgeId {
#define N7Q_BRIDGE(group, variant, locked, kind, clear) kBridge##group##variant,
#include "bridge/bridge_members.def"
#undef N7Q_BRIDGE
  kBridgeCount
};

enum BridgeGroup { kBridgeGroupSwitch = 0, kBridgeGroupFast = 1, kBridgeGroupDirect = 2 };
enum BridgeResultKind { kBridgeVoid = 0, kBridgeWord = 1, kBridgeLong = 2 };

// BridgeSelectId computes the index: the list must keep that order.
#define N7Q_BRIDGE(group, variant, locked, kind, clear)                                      \
  static_assert(kBridge##group##variant == kBridgeGroup##group * 6 + (locked) * 3 + kBridge##kind, \
                "bridge_members.def: Bridge" #group #variant " is out of order");
#include "bridge/bridge_members.def"
#undef N7Q_BRIDGE
static_assert(kBridgeCount == 18, "bridge_members.def: three groups of six members");

// Void for result class 0, Word for 1 to 4, Long above 4.
BridgeResultKind BridgeResultKindOf(int resultClass);
// The member for the given settings and slot properties.
BridgeId BridgeSelectId(uint8_t stackSwitch, uint8_t disableFast, int resultClass, int fast,
                        int noLock);
// Entry address of a member (in the host build, a distinct address that identifies it).
uintptr_t BridgeAddress(BridgeId id);
// Member name, for tests and the crash report.
const char* BridgeName(BridgeId id);
// BridgeSelectId with the configured StackSwitchDisableFast, as an entry address.
uintptr_t BridgeSelect(uint8_t stackSwitch, int resultClass, int fast, int noLock);
// The member whose entry address is address, or kBridgeCount.
BridgeId BridgeIdOf(uintptr_t address);
