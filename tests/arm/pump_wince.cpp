// loader_wince's half of the pump benchmark (pump_bench runs it and drives it in rounds): its
// main window made as the start-up makes it, in the foreground once the configuration's resume
// grace is over, the call log off as loader_wince runs without WINCE_CALL_LOG. Each line read
// on stdin asks for one pass ('e' empty queue, 'p' 100 posted) and is answered with its calls
// per second; 'b' answers with where a posted message's time goes (microseconds per message:
// the post, the fetch, the translation and dispatch to the window procedure); 'q' ends.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "host/host_apply.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "host/host_poll.h"
#include "pump_bench_loop.h"
#include "window/wince_activity.h"
#include "wince_control.h"
#include "program/wince_entry.h"

namespace {

// Microseconds per message of each step a posted message takes, over batches of 100.
void Breakdown(wce::HWND window) {
  const int batches = 400;
  double post = 0, fetch = 0, dispatch = 0;
  wce::MSG messages[pump_bench::kPosted];
  for (int b = 0; b < batches; ++b) {
    double t0 = pump_bench::Seconds();
    for (int i = 0; i < pump_bench::kPosted; ++i) wce::PostMessageW(window, wce::WM_USER + 1, 0, 0);
    double t1 = pump_bench::Seconds();
    int n = 0;
    while (n < pump_bench::kPosted && wce::PeekMessageW(&messages[n], nullptr, 0, 0, wce::PM_REMOVE)) ++n;
    double t2 = pump_bench::Seconds();
    for (int i = 0; i < n; ++i) DispatchHostMessage(&messages[i]);
    double t3 = pump_bench::Seconds();
    post += t1 - t0, fetch += t2 - t1, dispatch += t3 - t2;
  }
  double per = 1e6 / (batches * pump_bench::kPosted);
  printf("%.3f %.3f %.3f\n", post * per, fetch * per, dispatch * per);
}

}  // namespace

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
  printf("ready\n");
  fflush(stdout);
  char line[16];
  while (fgets(line, sizeof line, stdin) && line[0] != pump_bench::kQuit) {
    if (line[0] == pump_bench::kBreakdown) {
      Breakdown(window);
    } else {
      int posted = line[0] == pump_bench::kPostedPass ? pump_bench::kPosted : 0;
      printf("%.0f\n", pump_bench::PassCallsPerSecond(posted, post, pump_bench::kPassSeconds));
    }
    fflush(stdout);
  }
  HostPlatformTerminate();
  return 0;
}
