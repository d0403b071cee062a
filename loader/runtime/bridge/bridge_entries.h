// Entry addresses of the bridge members in BridgeId order: the assembly bridges on ARM,
// identifying addresses in the host build (which runs no application code).
#pragma once

#include <stdint.h>

#include "bridge/bridge.h"

extern const uintptr_t kBridgeEntries[kBridgeCount];
