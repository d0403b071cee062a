// The input method's open state and the input panel's on/off state, as the device shows them
// (replaced with the fuller input facility's device side).
#pragma once

namespace wce {

BOOL WinceImeOpen();
BOOL WinceSipShown();
void WinceSetSipShown(BOOL shown);

}  // namespace wce
