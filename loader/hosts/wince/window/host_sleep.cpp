// Sleep roles of loader_wince: the message pump, for a slice of time or for what waits, and
// the background wait until the window is back.
#include "host/host_sleep.h"

#include "program/wince_entry.h"
#include "host/host_upcalls.h"
#include "media/wince_media.h"
#include "window/wince_activity.h"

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
    if (DeviceYieldBreakIsSet()) break;
    if (message.message == wce::WM_TIMER && message.hwnd == nullptr && message.wParam == timer) break;
    DispatchHostMessage(&message);
  }
  wce::KillTimer(nullptr, timer);
}

}  // namespace

void HostSleepSlice(int ms, int64_t now) {
  WinceActivityState* a = WinceActivityStateGet();
  if (ms == 0 && MediaPlayerExists()) ms = 1;  // the player's events get time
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
  MediaPoll();
  MediaEndCallbackDeliver();
}
