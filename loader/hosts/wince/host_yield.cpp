// Yield roles of loader_wince: the message pump, which is where every window message of the
// main window is handled (the application owns the loop and yields), and the per-step host
// poll after the modules' polls.
#include "host/host_yield.h"

#include "host/host_upcalls.h"
#include "wince_activity.h"
#include "wince_api.h"
#include "wince_display.h"
#include "wince_entry.h"
#include "wince_services.h"

namespace {

enum : int { kLongestSliceMs = 15 };

void DispatchWaiting() {
  wce::MSG message;
  while (wce::PeekMessageW(&message, nullptr, 0, 0, wce::PM_REMOVE)) DispatchHostMessage(&message);
}

// Pumps until the thread timer of ms fires; a set yield-break flag ends it at the next
// message, which is then not dispatched.
void PumpFor(int ms) {
  wce::UINT timer = wce::SetTimer(nullptr, 0, static_cast<wce::UINT>(ms), nullptr);
  if (timer == 0) {  // no timer to end the wait: what waits is handled, no more
    DispatchWaiting();
    return;
  }
  wce::MSG message;
  while (wce::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (wince_services.DeviceYieldBreakIsSet()) break;
    if (message.message == wce::WM_TIMER && message.hwnd == nullptr && message.wParam == timer) break;
    DispatchHostMessage(&message);
  }
  wce::KillTimer(nullptr, timer);
}

}  // namespace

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

void HostSleepSlice(int ms, int64_t now) {
  WinceActivityState* a = WinceActivityStateGet();
  if (ms == 0 && wince_services.MediaPlayerExists()) ms = 1;  // the player's events get time
  if (ms > kLongestSliceMs) ms = kLongestSliceMs;
  if (ms < 0) ms = 0;
  // An application that never waits still gives the system a moment now and then. A caller
  // on another clock than the last one starts the interval again instead of stopping it.
  if (now < a->lastForcedSleep) a->lastForcedSleep = now;
  if (ms == 0 && now - a->lastForcedSleep > a->sleepInterval) {
    ms = a->sleepAmount;
    a->lastForcedSleep = now;
  }
  if (ms > 0) {
    PumpFor(ms);
  } else {
    DispatchWaiting();
  }
  // In the background the application stands still here until the window is back.
  wce::MSG message;
  while (WinceEntryStateGet()->activity == kActivityBackground) {
    if (wce::GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    DispatchHostMessage(&message);
  }
  wince_services.MediaPoll();
  wince_services.MediaEndCallbackDeliver();
}

void HostPollEvents(int64_t) {
  WinceActivityState* a = WinceActivityStateGet();
  // The grace runs on the host clock, which is read only while it runs.
  if (a->graceDeadline != 0 && WinceNowMs() > a->graceDeadline) {
    a->resumeGrace = 0;
    a->graceDeadline = 0;
  }
  if (a->graceDeadline != 0 && WinceDisplayStateGet()->toshibaTweak) wince_services.RegistryRotationSwitchWrite();
  wce::HWND window = WinceEntryStateGet()->mainWindow;
  if (a->forceHideTaskBar && window) wce::SHFullScreen(window, kFullScreenFlags);
  if (a->suspendPending && a->resumeGrace == 0) ActivityBackground();
}

void HostYieldWake() {}
