// Clock roles of loader_wince until its clock lands: no clock.
#include "host/host_time.h"
#include "wince_least.h"

int HostTimerInit() { return 1; }
void HostTimerTerminate() {}
int HostTimerGetInt(int property) {
  if (property == 0) return 0;  // no clock
  return WinceRefuse(kErrTimer);
}
int64_t HostTimerGetTicks() { return 0; }
int64_t HostTimeUtcMs() { return -1; }
int64_t HostTimeLocalOffsetMs() { return 0; }
