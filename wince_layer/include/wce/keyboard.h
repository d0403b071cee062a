// Hot keys, synthesised key input and the hardware keyboard switch.
#pragma once

namespace wce {

enum : UINT {
  MOD_ALT = 0x1, MOD_CONTROL = 0x2, MOD_SHIFT = 0x4, MOD_WIN = 0x8, MOD_KEYUP = 0x1000,
  WM_HOTKEY = 0x0312, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
};
enum : DWORD { KEYEVENTF_EXTENDEDKEY = 0x1, KEYEVENTF_KEYUP = 0x2, KEYEVENTF_SILENT = 0x4 };
// The key vk reaches window as WM_HOTKEY(id, MAKELPARAM(modifiers, vk)) instead of as a key
// message; a key another window holds fails with ERROR_HOTKEY_ALREADY_REGISTERED.
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND window, int id);
// Synthesised input: a registered hot key's key gives its WM_HOTKEY (on the press); the
// Windows keys otherwise go to the shell; other keys reach the focus window as key messages.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, DWORD extra_info);
// Switches the hardware keyboard's input off (FALSE) and on; the previous state.
BOOL EnableHardwareKeyboard(BOOL enable);
enum : DWORD { ERROR_HOTKEY_ALREADY_REGISTERED = 1409, ERROR_HOTKEY_NOT_REGISTERED = 1419 };

}  // namespace wce
