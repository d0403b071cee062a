// Hot keys, synthesised key input and the hardware keyboard switch. A hot key's key reaches
// its window as WM_HOTKEY (on the press) instead of as a key message; every other key, the
// Windows keys too, goes to the focus window as WM_KEYDOWN / WM_KEYUP, and
// the shell then hears its release (the Talk key brings the phone forward) once that window
// has handled the release, so the window gets the whole key before it loses the front.

#include <vector>

#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

struct HotKey {
  HWND window;
  int id;
  UINT modifiers, vk;
};

constexpr size_t kShellPendingMax = 256;

// A release the shell hears after the focus window's thread has dispatched it.
struct ShellPending {
  DWORD thread;
  UINT vk;
};

struct KeyboardState {
  std::vector<HotKey> hot_keys;
  std::vector<ShellPending> shell_pending;
  bool hardware_enabled = true;
};
KeyboardState ks;

// Lock held: where a press or release of vk goes.
void DeliverKey(UINT vk, bool down) {
  for (const HotKey& k : ks.hot_keys) {
    if (k.vk != vk || WindowOf(k.window) == nullptr) continue;
    if (down) NotifyPost(k.window, WM_HOTKEY, static_cast<WPARAM>(k.id), static_cast<LPARAM>(k.modifiers | (vk << 16)));
    return;
  }
  HWND focus = GetFocusLocked();
  // Repeat count 1; a release has the previous-state and transition bits set.
  LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  if (focus != nullptr && NotifyPost(focus, down ? WM_KEYDOWN : WM_KEYUP, vk, flags)) {
    // A thread that never dispatches its keys leaves its oldest releases unheard.
    if (!down && ks.shell_pending.size() >= kShellPendingMax) ks.shell_pending.erase(ks.shell_pending.begin());
    if (!down) ks.shell_pending.push_back(ShellPending{WindowThread(focus), vk});
  } else if (!down) {
    ShellKeyReleased(vk);
  }
}

}  // namespace

void KeyMessageDispatched(const MSG& msg) {
  if (msg.message != WM_KEYUP) return;
  LayerLock();
  DWORD thread = ThisThread()->id;
  for (size_t i = 0; i < ks.shell_pending.size(); ++i) {
    if (ks.shell_pending[i].thread != thread || ks.shell_pending[i].vk != msg.wParam) continue;
    ks.shell_pending.erase(ks.shell_pending.begin() + static_cast<long>(i));
    ShellKeyReleased(static_cast<UINT>(msg.wParam));
    break;
  }
  LayerUnlock();
}

void HotKeysReset() {
  LayerLock();
  ks = KeyboardState{};
  LayerUnlock();
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT vk) {
  if (CallFails("RegisterHotKey", {Arg(window), static_cast<uint32_t>(id), modifiers, vk})) return FALSE;
  LayerLock();
  DWORD error = ERROR_SUCCESS;
  if (window != nullptr && WindowOf(window) == nullptr) error = ERROR_INVALID_WINDOW_HANDLE;
  for (const HotKey& k : ks.hot_keys) {
    if (error == ERROR_SUCCESS && k.vk == vk && (k.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP) &&
        !(k.window == window && k.id == id)) {
      error = ERROR_HOTKEY_ALREADY_REGISTERED;
    }
  }
  if (error == ERROR_SUCCESS) {
    bool replaced = false;
    for (HotKey& k : ks.hot_keys) {
      if (k.window == window && k.id == id) k = HotKey{window, id, modifiers, vk}, replaced = true;
    }
    if (!replaced) ks.hot_keys.push_back(HotKey{window, id, modifiers, vk});
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id) {
  if (CallFails("UnregisterHotKey", {Arg(window), static_cast<uint32_t>(id)})) return FALSE;
  LayerLock();
  bool found = false;
  for (size_t i = 0; i < ks.hot_keys.size(); ++i) {
    if (ks.hot_keys[i].window == window && ks.hot_keys[i].id == id) {
      ks.hot_keys.erase(ks.hot_keys.begin() + static_cast<long>(i));
      found = true;
      break;
    }
  }
  LayerUnlock();
  if (!found) return SetLastError(ERROR_HOTKEY_NOT_REGISTERED), FALSE;
  return TRUE;
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, DWORD extra_info) {
  CallFails("keybd_event", {vk, scan, flags, extra_info});
  LayerLock();
  DeliverKey(vk, (flags & KEYEVENTF_KEYUP) == 0);
  LayerUnlock();
}

BOOL EnableHardwareKeyboard(BOOL enable) {
  CallFails("EnableHardwareKeyboard", {static_cast<uint32_t>(enable)});
  LayerLock();
  bool was = ks.hardware_enabled;
  ks.hardware_enabled = enable != FALSE;
  LayerUnlock();
  return was ? TRUE : FALSE;
}

void WinceKeyPress(UINT vk, BOOL down) {
  LayerLock();
  if (ks.hardware_enabled) DeliverKey(vk, down != FALSE);
  LayerUnlock();
}

HWND WinceHotKeyWindow(UINT vk) {
  LayerLock();
  HWND h = nullptr;
  for (const HotKey& k : ks.hot_keys) {
    if (k.vk == vk && h == nullptr) h = k.window;
  }
  LayerUnlock();
  return h;
}

BOOL WinceHardwareKeyboardEnabled() {
  LayerLock();
  bool on = ks.hardware_enabled;
  LayerUnlock();
  return on ? TRUE : FALSE;
}

}  // namespace wce
