// The shell's menu bar (a "menu_worker" window owned by its parent, holding the key overrides
// SHCMBM_OVERRIDEKEY sets), the full-screen state SHFullScreen changes, and the shell's own
// keys: the Talk key's release brings the phone application's window to the front, and the
// End or back key's release there brings back the window it came in front of.

#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

constexpr int kMenuBarHeight = 26;
constexpr UINT kTalkKey = 0x72, kEndKey = 0x73, kBackKey = 0x1B;
constexpr WCHAR kPhoneClass[] = u"PhoneWindow";

struct ShellState {
  WinceShellState shown{TRUE, TRUE, TRUE};
  HWND phone = nullptr;
  HWND behind = nullptr;  // the window in front when the phone came forward
};
ShellState shell;

// On the release, so that the key's press and release both stay the phone's.
LRESULT PhoneProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYUP && (wparam == kEndKey || wparam == kBackKey)) {
    LayerLock();
    if (GetForegroundWindowLocked() == window && WindowOf(shell.behind) != nullptr) ForegroundInternal(shell.behind);
    LayerUnlock();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The phone application's window: made, visible, on the thread whose key first asks for it
// (its messages then run its procedure). Lock held.
HWND PhoneWindow() {
  if (WindowOf(shell.phone) != nullptr) return shell.phone;
  DWORD error = GetLastError();
  WNDCLASSW c{};
  c.lpfnWndProc = PhoneProc;
  c.lpszClassName = kPhoneClass;
  RegisterClassInternal(c);
  shell.phone = CreateWindowInternal(0, kPhoneClass, u"Phone", WS_VISIBLE, 0, 0, ScreenWidth(), ScreenHeight(),
                                     nullptr, nullptr, nullptr, nullptr);
  SetLastError(error);
  return shell.phone;
}

// The window in front keeps vk from the shell: its menu bar overrides the key's default.
bool KeyKeptFromShell(UINT vk) {
  Window* front = WindowOf(GetForegroundWindowLocked());
  Window* bar = front != nullptr ? WindowOf(front->menu_bar) : nullptr;
  if (bar == nullptr) return false;
  for (const auto& o : bar->key_overrides) {
    if (o.first == vk) return (o.second & SHMBOF_NODEFAULT) != 0;
  }
  return false;
}

LRESULT MenuBarProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != SHCMBM_OVERRIDEKEY) return DefWindowProcW(window, message, wparam, lparam);
  // LOWORD(lParam) names the flags to change, HIWORD(lParam) their new values.
  DWORD mask = static_cast<DWORD>(lparam) & 0xFFFF, value = (static_cast<DWORD>(lparam) >> 16) & mask;
  LayerLock();
  Window* w = WindowOf(window);
  if (w != nullptr) {
    bool found = false;
    for (auto& o : w->key_overrides) {
      if (o.first == wparam) o.second = (o.second & ~mask) | value, found = true;
    }
    if (!found) w->key_overrides.emplace_back(static_cast<UINT>(wparam), value);
  }
  LayerUnlock();
  return TRUE;
}

// The shell's own class, there from the first menu bar on. Lock held.
void MenuBarClassEnsure() {
  DWORD error = GetLastError();
  WNDCLASSW c{};
  c.lpfnWndProc = MenuBarProc;
  c.lpszClassName = u"menu_worker";
  RegisterClassInternal(c);
  SetLastError(error);
}

}  // namespace

void ShellKeyReleased(UINT vk) {
  if (vk != kTalkKey || KeyKeptFromShell(vk)) return;
  HWND front = GetForegroundWindowLocked();
  HWND phone = PhoneWindow();
  if (phone == nullptr) return;
  if (front != phone) shell.behind = front;
  ForegroundInternal(phone);
}

void ShellReset() {
  LayerLock();
  shell = ShellState{};
  LayerUnlock();
}

WinceShellState WinceShell() {
  LayerLock();
  WinceShellState s = shell.shown;
  LayerUnlock();
  return s;
}

HWND WincePhoneWindow() {
  LayerLock();
  HWND phone = WindowOf(shell.phone) != nullptr ? shell.phone : nullptr;
  LayerUnlock();
  return phone;
}

BOOL WincePhoneInFront() {
  LayerLock();
  bool front = WindowOf(shell.phone) != nullptr && GetForegroundWindowLocked() == shell.phone &&
               GetFocusLocked() == shell.phone;
  LayerUnlock();
  return front ? TRUE : FALSE;
}

DWORD WinceMenuBarKeyOverride(HWND menu_bar, UINT key) {
  LayerLock();
  Window* w = WindowOf(menu_bar);
  DWORD flags = 0;
  if (w != nullptr) {
    for (const auto& o : w->key_overrides) {
      if (o.first == key) flags = o.second;
    }
  }
  LayerUnlock();
  return flags;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (CallFails("SHCreateMenuBar", {info != nullptr ? info->cbSize : 0, info != nullptr ? Arg(info->hwndParent) : 0,
                                    info != nullptr ? info->dwFlags : 0, info != nullptr ? info->nToolBarId : 0})) return FALSE;
  if (info == nullptr || info->cbSize != sizeof(SHMENUBARINFO)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  LayerLock();
  Window* parent = WindowOf(info->hwndParent);
  HWND bar = nullptr;
  if (parent != nullptr) {
    MenuBarClassEnsure();
    bar = CreateWindowInternal(0, u"menu_worker", u"", WS_VISIBLE, 0, ScreenHeight() - kMenuBarHeight,
                               ScreenWidth(), kMenuBarHeight, nullptr, info->hwndParent, info->hInstRes, nullptr);
    if (bar != nullptr && WindowOf(info->hwndParent) != nullptr) WindowOf(info->hwndParent)->menu_bar = bar;
  }
  LayerUnlock();
  if (parent == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  if (bar == nullptr) return FALSE;
  info->hwndMB = bar;
  return TRUE;
}

HWND SHFindMenuBar(HWND window) {
  if (CallFails("SHFindMenuBar", {Arg(window)})) return nullptr;
  LayerLock();
  Window* w = WindowOf(window);
  HWND bar = w != nullptr && WindowOf(w->menu_bar) != nullptr ? w->menu_bar : nullptr;
  LayerUnlock();
  return bar;
}

BOOL SHFullScreen(HWND window, DWORD state) {
  if (CallFails("SHFullScreen", {Arg(window), state})) return FALSE;
  auto both = [state](DWORD show, DWORD hide) { return (state & show) != 0 && (state & hide) != 0; };
  if (both(SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR) || both(SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON) ||
      both(SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON) || (state & ~DWORD{0x3F}) != 0) {
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  LayerLock();
  bool ok = WindowOf(window) != nullptr;
  if (ok) {
    auto apply = [state](BOOL* shown, DWORD show, DWORD hide) {
      if (state & show) *shown = TRUE;
      if (state & hide) *shown = FALSE;
    };
    apply(&shell.shown.taskbar_shown, SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR);
    apply(&shell.shown.sip_button_shown, SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON);
    apply(&shell.shown.start_icon_shown, SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON);
  }
  LayerUnlock();
  if (!ok) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

}  // namespace wce
