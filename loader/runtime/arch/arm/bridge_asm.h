// The assembly side of the crossings (bridges.S). The members are entered only from stubs and
// thunks (ip = function, the application's return address in lr), never called from C++.
#pragma once

#include <stdint.h>

extern "C" {
void BridgeSwitchVoid();
void BridgeSwitchWord();
void BridgeSwitchLong();
void BridgeSwitchLockedVoid();
void BridgeSwitchLockedWord();
void BridgeSwitchLockedLong();
void BridgeFastVoid();
void BridgeFastWord();
void BridgeFastLong();
void BridgeFastLockedVoid();
void BridgeFastLockedWord();
void BridgeFastLockedLong();
void BridgeDirectVoid();
void BridgeDirectWord();
void BridgeDirectLong();
void BridgeDirectLockedVoid();
void BridgeDirectLockedWord();
void BridgeDirectLockedLong();
// Contended paths of the inline lock: keep r0 to r3 and ip (acquire), r0 and r1 (release).
void AppLockAcquireSlow();
void AppLockReleaseSlow();
}
