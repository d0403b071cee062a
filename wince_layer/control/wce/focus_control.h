// The shell's desktop window, and the work area the shell leaves.
#pragma once

namespace wce {

// Makes the shell's desktop window ("DesktopExplorerWindow", visible, at the bottom of the
// z-order) on the calling thread, whose messages then run its procedure; one per reset.
HWND WinceDesktopCreate();
// SPI_GETWORKAREA's answer; after a reset the screen less the top task bar and the bottom
// menu bar (26 pixels each).
void WinceSetWorkArea(const RECT& area);

}  // namespace wce
