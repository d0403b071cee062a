// The power side of the device: notices into the queues that asked for them, and the status.
#pragma once

namespace wce {

// A notice of kind (PBT_TRANSITION with the new state's POWER_STATE_ flags, or
// PBT_POWERSTATUSCHANGE) into every queue whose request includes the kind.
void WincePowerNotify(DWORD kind, DWORD state_flags);
// What GetSystemPowerStatusEx2 answers (AC line unknown, battery 100 % after a reset).
void WinceSetPowerStatus(const SYSTEM_POWER_STATUS_EX2& status);
// Power notification requests still open.
int WincePowerRequests();

}  // namespace wce
