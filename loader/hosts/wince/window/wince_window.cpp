// The full-screen main window every other part of this host draws into and hears through,
// and its window procedure: activity changes, the pointer, power notices, the display's
// messages and the instance question; the key messages go to the keyboard as they come.
#include "host/host_upcalls.h"
#include "window/wince_activity.h"
#include "display/wince_display.h"
#include "program/wince_entry.h"
#include "extensions/wince_location.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"
#include "input/wince_pointer.h"

const wce::WCHAR kMainWindowClass[] = u"n7qMainWndClass";

namespace {

enum : wce::DWORD {
  kMainWindowStyle = wce::WS_VISIBLE | wce::WS_CLIPCHILDREN,
  kMenuBarToolbarId = 102,
  // The shell neither acts on an overridden key nor turns it into a notification.
  kOverrideNoDefault = (wce::SHMBOF_NODEFAULT << 16) | wce::SHMBOF_NODEFAULT | wce::SHMBOF_NOTIFY,
};
// The two volume keys and Back reach the window as plain key messages.
const wce::UINT kOverriddenKeys[] = {wce::VK_TVOLUMEUP, wce::VK_TVOLUMEDOWN, wce::VK_TBACK};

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

namespace {

int LowWord(wce::LPARAM v) { return static_cast<int>(static_cast<uint32_t>(v) & 0xFFFF); }
int HighWord(wce::LPARAM v) { return static_cast<int>((static_cast<uint32_t>(v) >> 16) & 0xFFFF); }

// WM_ACTIVATE active and WM_SETFOCUS.
wce::LRESULT Activated(wce::HWND window, wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  if (ActivityForeground() == 1) return 0;
  WinceDisplayStateGet()->orientationRestored = 0;
  return wce::DefWindowProcW(window, message, wparam, lparam);
}

void PowerStatusChanged() {
  wce::SYSTEM_POWER_STATUS_EX2 status = {};
  if (!wce::GetSystemPowerStatusEx2(&status, sizeof(status), wce::FALSE)) return;
  DeviceEventPost(kDeviceEventPowerStatus, status.ACLineStatus == wce::AC_LINE_ONLINE ? 1 : 0);
}

void RotationChanged() {
  if (WinceActivityStateGet()->hostDialogWindow) {
    DisplayClearScreen(0);
    return;
  }
  n7qVideoStop();
  WinceDisplayStateGet()->resetupPending = 1;
  if (ConfigGetBoolDefault("ClearScreenOnRotation", 0)) DisplayClearScreen(0);
  if (WinceEntryStateGet()->activity == kActivityBackground) DisplayClearScreen(0);
  WinceDisplayStateGet()->orientationRestored = 0;
}

// The branches that paint without BeginPaint validate the window themselves: the system
// sends WM_PAINT until it is valid, and a paused program would spin on them. While a host
// dialog is open the program's last frame stays behind it, shown again where the back end
// keeps one (GDI), as a system dialog leaves the program it covers.
wce::LRESULT Paint(wce::HWND window) {
  if (WinceActivityStateGet()->hostDialogWindow) {
    GdiRepaint();
    wce::ValidateRect(window, nullptr);
    return 0;
  }
  GdiRepaint();
  if (WinceEntryStateGet()->activity == kActivityBackground) {
    wce::ValidateRect(window, nullptr);
    return 0;
  }
  DisplayPaint(window);
  return 0;
}

void Destroyed(wce::HWND window) {
  WinceEntryState* s = WinceEntryStateGet();
  if (window != s->mainWindow) return;
  if (MediaPlayerExists()) {
    ReleaseGraph();
    DestroyCurrentPlayer();
  }
  PowerNotifyEnd();
  if (s->menuBar) {
    wce::DestroyWindow(s->menuBar);
    s->menuBar = nullptr;
  }
  wce::UnregisterHotKey(window, wce::VK_LWIN);
  wce::UnregisterHotKey(window, wce::VK_RWIN);
}

void Created(wce::HWND window) {
  WinceWindowRecord* r = WinceWindowRecordGet();
  r->powerStop.store(0);
  r->powerThread = wce::CreateThread(nullptr, 0, PowerNotifyThread, window, 0, nullptr);
  MenuBarCreate(window);
}

}  // namespace

wce::LRESULT MainWndProc(wce::HWND window, wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  // The records are looked up where a message needs them: every message passes here.
  switch (message) {
    case wce::WM_CREATE:
      Created(window);
      return 0;
    case wce::WM_DESTROY:
      Destroyed(window);
      return 0;
    case wce::WM_SIZE:
      if (WinceEntryStateGet()->activity != kActivityBackground) WinceDisplayStateGet()->sizeChanged = 1;
      GdiRepaint();
      break;
    case wce::WM_ACTIVATE:
      if (LowWord(static_cast<wce::LPARAM>(wparam)) != wce::WA_INACTIVE) return Activated(window, message, wparam, lparam);
      ActivityBackground();
      break;
    case wce::WM_SETFOCUS: return Activated(window, message, wparam, lparam);
    case wce::WM_KILLFOCUS: {
      wce::HWND to = reinterpret_cast<wce::HWND>(wparam);
      if (to != window && !wce::IsChild(window, to)) ActivityBackground();
      break;
    }
    case wce::WM_PAINT: return Paint(window);
    case wce::WM_CLOSE:
      // Back to the foreground before the quit, so that the application runs to see it and
      // the run stays quitting.
      PowerNotifyStop();
      ActivityForeground();
      n7qDeviceRequestQuit();
      return 0;
    case wce::WM_SETTINGCHANGE:
      if (wparam == wce::SETTINGCHANGE_RESET) RotationChanged();
      return 0;
    case wce::WM_WINDOWPOSCHANGED:
      GdiRepaint();
      break;
    // The keyboard decides what a key does; what it leaves goes to the system.
    case wce::WM_KEYDOWN:
    case wce::WM_KEYUP:
    case wce::WM_CHAR:
    case wce::WM_HOTKEY:
      if (KeyboardWindowMessage(window, message, wparam)) return 0;
      break;
    case wce::WM_IME_STARTCOMPOSITION:
    case wce::WM_IME_ENDCOMPOSITION:
      if (ConfigGetBoolDefault("WinMobET9", 0)) {
        WinceDisplayStateGet()->compositionFlag = message == wce::WM_IME_STARTCOMPOSITION ? 1 : 0;
      }
      break;
    case wce::WM_MOUSEMOVE:
      if (!PointerGateIsOn()) break;
      PointerMotion(LowWord(lparam), HighWord(lparam), -1);
      return 0;
    case wce::WM_LBUTTONDOWN:
    case wce::WM_LBUTTONDBLCLK:
      DeviceEventWake();
      if (!PointerGateIsOn()) break;
      // A press without key-state flags is not the user's: it and its release are dropped.
      WinceWindowRecordGet()->pointerPressIgnored = wparam == 0;
      if (wparam != 0) PointerButton(0, 1, LowWord(lparam), HighWord(lparam));
      return 0;
    case wce::WM_LBUTTONUP:
      if (!PointerGateIsOn()) break;
      if (WinceWindowRecordGet()->pointerPressIgnored) {
        WinceWindowRecordGet()->pointerPressIgnored = 0;
      } else {
        PointerButton(0, 0, LowWord(lparam), HighWord(lparam));
      }
      return 0;
    case wce::WM_IME_REQUEST:
      if (wparam == wce::IMR_ISIMEAWARE) return 1;
      break;
    case kMediaEventMessage:
      if (MediaPlayerExists()) MediaEventsHandle();
      return 0;
    case kLocationMessage:
      LocationMessageHandle(wparam, lparam);
      return 0;
    case kPowerOffMessage:
      ActivityBackground();
      return 0;
    case kPowerStatusMessage:
      PowerStatusChanged();
      return 0;
    case kPowerOnMessage:
      if (wce::GetFocus() == window) {
        ActivityForeground();
        WinceDisplayStateGet()->orientationRestored = 0;
      }
      return 0;
    case kInstanceMessage: return static_cast<wce::LRESULT>(WinceEntryStateGet()->instanceIdentity);
    default: break;
  }
  return wce::DefWindowProcW(window, message, wparam, lparam);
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
  s->mainWindow = wce::CreateWindowExW(0, kMainWindowClass, s->baseName, kMainWindowStyle, 0, 0,
                                       wce::GetSystemMetrics(wce::SM_CXSCREEN),
                                       wce::GetSystemMetrics(wce::SM_CYSCREEN), nullptr, nullptr,
                                       windowClass.hInstance, nullptr);
  if (!s->mainWindow) return 1;
  for (wce::UINT key : kOverriddenKeys) {
    wce::HWND bar = wce::SHFindMenuBar(s->mainWindow);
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
  wce::UnregisterClassW(kMainWindowClass, wce::GetModuleHandleW(nullptr));
  return 0;
}
