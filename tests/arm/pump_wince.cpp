// loader_wince's half of the pump benchmark (pump_bench runs it): its main window made as the
// start-up makes it, in the foreground once the configuration's resume grace is over, the
// call log off as loader_wince runs without WINCE_CALL_LOG, then the timed loop; prints
// "<empty> <posted>" calls per second.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "host/host_platform.h"
#include "pump_bench_loop.h"
#include "wince_activity.h"
#include "wince_control.h"
#include "wince_entry.h"

int main() {
  std::string root(4096, '\0');
  if (!getcwd(root.data(), root.size())) return 1;
  wce::WinceSetRoot(root.c_str());
  wce::WinceCallLogKeep(false);  // as loader_wince runs without WINCE_CALL_LOG
  wce::WinceSetModulePath(u"\\pump_bench.exe");
  wce::wcscpy(WinceEntryStateGet()->baseName, u"pump_bench");
  WinceEntryStateGet()->instanceIdentity = 1;
  if (HostPlatformInit() != 0 || HostDeviceInit() != 0) return 1;
  HostApplyConfig();
  WinceEntryStateGet()->activity = kActivityForeground;
  wce::HWND window = WinceEntryStateGet()->mainWindow;
  // The steady state: the resume grace of the configuration (one second) is over.
  wce::Sleep(1100);
  HostPollEvents(0);
  auto post = [window](int n) {
    for (int i = 0; i < n; ++i) wce::PostMessageW(window, wce::WM_USER + 1, static_cast<wce::WPARAM>(i), 0);
  };
  double empty = pump_bench::CallsPerSecond(0, post);
  double posted = pump_bench::CallsPerSecond(100, post);
  printf("%.0f %.0f\n", empty, posted);
  HostPlatformTerminate();
  return 0;
}
