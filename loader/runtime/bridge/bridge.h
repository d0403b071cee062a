// The bridge family: the entry points through which application code calls loader
// functions, and the choice of one for a function's slot flags.
#pragma once

#include <stdint.h>

// Group, then lock row, then result kind: index = group * 6 + locked * 3 + kind.
enum BridgeId {
  kBridgeSwitchVoid, kBridgeSwitchWord, kBridgeSwitchLong,
  kBridgeSwitchLockedVoid, kBridgeSwitchLockedWord, kBridgeSwitchLockedLong,
  kBridgeFastVoid, kBridgeFastWord, kBridgeFastLong,
  kBridgeFastLockedVoid, kBridgeFastLockedWord, kBridgeFastLockedLong,
  kBridgeDirectVoid, kBridgeDirectWord, kBridgeDirectLong,
  kBridgeDirectLockedVoid, kBridgeDirectLockedWord, kBridgeDirectLockedLong,
  kBridgeCount
};

enum BridgeGroup { kBridgeGroupSwitch = 0, kBridgeGroupFast = 1, kBridgeGroupDirect = 2 };
enum BridgeResultKind { kBridgeVoid = 0, kBridgeWord = 1, kBridgeLong = 2 };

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
