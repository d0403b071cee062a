// Sleep roles of loader_linux: the sleep slice gives the application lock up and, while the
// device is paused, waits for the event that ends the pause (sdl_events.cpp).
#include "host/host_sleep.h"

#include "host/host_upcalls.h"

#include "sdl_host.h"
#include "linux_services.h"

namespace {
enum : int { kMaxSliceMs = 5 };
}  // namespace

void HostSleepSlice(int ms, int64_t) {
  int slice = ms < 0 ? 0 : ms > kMaxSliceMs ? kMaxSliceMs : ms;
  linux_services.AppLockRelease();
  SdlPausedWait(slice);
}
