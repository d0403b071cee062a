// Yield roles until the SDL event pump lands: no host events, a plain sleep for the slice with
// the application lock given up meanwhile.
#include "host/host_yield.h"

#include <time.h>

#include "host/host_upcalls.h"

void HostPollEvents(int64_t) {}

void HostSleepSlice(int ms, int64_t) {
  if (ms <= 0) return;
  AppLockRelease();
  struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
  AppLockAcquire();
}
