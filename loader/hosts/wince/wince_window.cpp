// The full-screen main window every other part of this host draws into and hears through.
#include "wince_entry.h"

// Creates and destroys one full-screen window and answers its messages. CreateWindowExW sends
// WM_CREATE to MainWndProc before it returns, so the menu bar is made in time for CreateMainWindow
// to send the key overrides to it. DestroyWindow likewise runs the WM_DESTROY case, which removes
// the bar. The handles live in WinceEntryState, where a set handle means that the thing exists and
// is not created again.
const wce::WCHAR kMainWindowClass[] = u"n7qMainWndClass";

namespace {

enum : wce::DWORD {
  kMainWindowStyle = wce::WS_VISIBLE | wce::WS_CLIPCHILDREN,
  kMenuBarToolbarId = 102,
  // The shell neither acts on an overridden key nor turns it into a notification.
  kOverrideNoDefault = (wce::SHMBOF_NODEFAULT << 16) | wce::SHMBOF_NODEFAULT | wce::SHMBOF_NOTIFY,
  kFullScreenFlags = wce::SHFS_HIDETASKBAR | wce::SHFS_HIDESIPBUTTON | wce::SHFS_HIDESTARTICON,
};
// The two volume keys and Back reach the window as plain key messages.
const wce::UINT kOverriddenKeys[] = {0x75, 0x76, 0x1B};

// The bar is there to receive the key overrides, not to be seen, so it is shrunk to no size at
// all. On failure menuBar stays null.
void MenuBarCreate(wce::HWND window) {
  WinceEntryState* s = WinceEntryStateGet();
  if (s->menuBar) return;
  wce::SHMENUBARINFO info = {};
  info.cbSize = sizeof(info);
  info.hwndParent = window;
  info.nToolBarId = kMenuBarToolbarId;
  info.hInstRes = wce::GetModuleHandleW(nullptr);
  if (!wce::SHCreateMenuBar(&info)) return;
  s->menuBar = info.hwndMB;
  wce::MoveWindow(s->menuBar, 0, 0, 0, 0, wce::FALSE);
}

}  // namespace

wce::LRESULT MainWndProc(wce::HWND window, wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  WinceEntryState* s = WinceEntryStateGet();
  switch (message) {
    case wce::WM_CREATE:
      MenuBarCreate(window);
      // 0 lets the creation go on even without a menu bar; -1 would make CreateWindowExW fail.
      return 0;
    case wce::WM_DESTROY:
      if (s->menuBar) {
        wce::DestroyWindow(s->menuBar);
        s->menuBar = nullptr;
      }
      return 0;
    case kInstanceMessage: return static_cast<wce::LRESULT>(s->instanceIdentity);
    default: return wce::DefWindowProcW(window, message, wparam, lparam);
  }
}

int CreateMainWindow() {
  WinceEntryState* s = WinceEntryStateGet();
  if (s->mainWindow) return 0;
  wce::WNDCLASSW windowClass = {};
  windowClass.style = wce::CS_NOCLOSE;
  windowClass.lpfnWndProc = MainWndProc;
  windowClass.hInstance = wce::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kMainWindowClass;
  if (!wce::RegisterClassW(&windowClass)) return 1;
  // mainWindow is still null while WM_CREATE runs inside this call, which is why MenuBarCreate is
  // given the window as a parameter.
  s->mainWindow = wce::CreateWindowExW(0, kMainWindowClass, s->baseName, kMainWindowStyle, 0, 0,
                                       wce::GetSystemMetrics(wce::SM_CXSCREEN),
                                       wce::GetSystemMetrics(wce::SM_CYSCREEN), nullptr, nullptr,
                                       windowClass.hInstance, nullptr);
  if (!s->mainWindow) return 1;
  for (wce::UINT key : kOverriddenKeys) {
    wce::HWND bar = wce::SHFindMenuBar(s->mainWindow);
    // The low half of the last parameter says which flags are being set and the high half gives
    // their values, so no-default is turned on and notify off.
    if (bar) wce::SendMessageW(bar, wce::SHCMBM_OVERRIDEKEY, key, kOverrideNoDefault);
  }
  wce::SHFullScreen(s->mainWindow, kFullScreenFlags);
  wce::ShowWindow(s->mainWindow, wce::SW_SHOW);
  wce::UpdateWindow(s->mainWindow);
  return 0;
}

int DestroyMainWindow() {
  WinceEntryState* s = WinceEntryStateGet();
  if (s->mainWindow) {
    wce::ShowWindow(s->mainWindow, wce::SW_HIDE);
    wce::DestroyWindow(s->mainWindow);
    s->mainWindow = nullptr;
  }
  // The handle stays open until the process ends; only the ownership goes.
  if (s->instanceMutex) wce::ReleaseMutex(s->instanceMutex);
  s->instanceIdentity = 0;
  // A class can be unregistered only when no window of it is left, so this follows DestroyWindow.
  wce::UnregisterClassW(kMainWindowClass, wce::GetModuleHandleW(nullptr));
  return 0;
}
