// Yield roles of loader_wince, and the dispatch of every window message the pump takes: the
// main window's messages are all handled here (the application owns the loop and yields; the
// pump is in host_sleep.cpp, the per-step host poll in host_poll.cpp).
#include "host/host_yield.h"

#include "window/wince_activity.h"
#include "wince_api.h"
#include "display/wince_display.h"
#include "program/wince_entry.h"

void DispatchHostMessage(const wce::MSG* message) {
  wce::MSG m = *message;
  if ((m.message == wce::WM_KEYDOWN || m.message == wce::WM_KEYUP) && m.wParam == wce::VK_PROCESSKEY) {
    // The input method took the key: the window hears the real one.
    wce::UINT key = wce::ImmGetVirtualKey(m.hwnd);
    wce::TranslateMessage(&m);
    m.wParam = key;
  } else {
    wce::TranslateMessage(&m);
  }
  wce::DispatchMessageW(&m);
}

void HostYieldWake() {}
