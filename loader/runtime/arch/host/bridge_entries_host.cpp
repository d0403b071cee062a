// Host build: no application code runs, so the bridges are never entered; each member gets
// a distinct, recognisable address so that stubs and thunks can still be written and read.
#include "bridge/bridge_entries.h"

static const uint8_t kHostBridgeMarks[kBridgeCount] = {};

const uintptr_t kBridgeEntries[kBridgeCount] = {
#define N7Q_BRIDGE(group, variant, locked, kind, clear) \
  reinterpret_cast<uintptr_t>(&kHostBridgeMarks[kBridge##group##variant]),
#include "bridge/bridge_members.def"
#undef N7Q_BRIDGE
};
