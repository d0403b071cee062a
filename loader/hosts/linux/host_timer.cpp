// Timer roles over the POSIX monotonic clock: a 32-bit millisecond tick counter.
#include "host/host_timer.h"

#include "host/host_upcalls.h"

#include <time.h>

namespace {
uint8_t clock_available;
}  // namespace

int HostTimerInit() {
  clock_available = 1;
  tzset();
  return 0;
}

void HostTimerTerminate() {}

int HostTimerGetInt(int property) {
  if (property == 0) return clock_available;
  SetError(kErrTimer, 1, kErrorLevelRejected);
  return -1;
}

// A 32-bit millisecond count widened with a zero high word, like the SDL tick counter.
int64_t HostTimerGetTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint32_t ms = (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
  return (int64_t)ms;
}
