// Host build: no application code runs, so the bridges are never entered; each member gets
// a distinct, recognisable address so that stubs and thunks can still be written and read.
#include "bridge/bridge_entries.h"

static const uint8_t kHostBridgeMarks[kBridgeCount] = {};

#define MARK(i) reinterpret_cast<uintptr_t>(&kHostBridgeMarks[i])
const uintptr_t kBridgeEntries[kBridgeCount] = {
  MARK(0), MARK(1), MARK(2), MARK(3), MARK(4), MARK(5), MARK(6), MARK(7), MARK(8),
  MARK(9), MARK(10), MARK(11), MARK(12), MARK(13), MARK(14), MARK(15), MARK(16), MARK(17),
};
#undef MARK
