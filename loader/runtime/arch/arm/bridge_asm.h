// The assembly side of the crossings (bridges.S). The members are entered only from stubs and
// thunks (ip = function, the application's return address in lr), never called from C++.
#pragma once

#include <stdint.h>

extern "C" {
#define N7Q_BRIDGE(group, variant, locked, kind, clear) void Bridge##group##variant();
#include "bridge/bridge_members.def"
#undef N7Q_BRIDGE
// Contended paths of the inline lock: keep r0 to r3 and ip (acquire), r0 and r1 (release).
void AppLockAcquireSlow();
void AppLockReleaseSlow();
}
