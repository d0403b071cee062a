// Poll roles of loader_wince: the host's part of a step, after the modules' polls.
#include "host/host_poll.h"

#include "program/wince_entry.h"
#include "window/wince_registry.h"
#include "window/wince_activity.h"
#include "clock/wince_clock.h"
#include "display/wince_display.h"

void HostPollEvents(int64_t) {
  WinceActivityState* a = WinceActivityStateGet();
  // The grace runs on the host clock, which is read only while it runs.
  if (a->graceDeadline != 0 && WinceNowMs() > a->graceDeadline) {
    a->resumeGrace = 0;
    a->graceDeadline = 0;
  }
  if (a->graceDeadline != 0 && WinceDisplayStateGet()->toshibaTweak) RegistryRotationSwitchWrite();
  wce::HWND window = WinceEntryStateGet()->mainWindow;
  if (a->forceHideTaskBar && window) wce::SHFullScreen(window, kFullScreenFlags);
  if (a->suspendPending && a->resumeGrace == 0) ActivityBackground();
}
