// The keys of the device: presses of the hardware keys, the hot keys held, the keyboard switch.
#pragma once

namespace wce {

// A press (down) or release of a hardware key: refused while the hardware keyboard input is
// off; otherwise as keybd_event would give it.
void WinceKeyPress(UINT vk, BOOL down);
// The window holding vk as a hot key, null when none.
HWND WinceHotKeyWindow(UINT vk);
BOOL WinceHardwareKeyboardEnabled();

}  // namespace wce
