// The host's UTC time advances with the tick counter (host_timer.cpp) from the moment the
// timer started, so that a clock change during the run never moves time backwards; the local
// offset comes from the system's calendar.
#include "host/host_time.h"

#include "host/host_timer.h"
#include "clock/wince_clock.h"

namespace {

int64_t utc_base_ms;  // UTC at tick 0

int64_t UtcNowMs() {
  wce::SYSTEMTIME utc;
  wce::GetSystemTime(&utc);
  return SystemTimeToMs(1970, &utc);
}

}  // namespace

void ClockUtcAnchor(int64_t ticks) { utc_base_ms = UtcNowMs() - ticks; }

int64_t HostTimeUtcMs() { return HostTimerGetTicks() + utc_base_ms; }

int64_t HostTimeLocalOffsetMs() {
  wce::SYSTEMTIME local, utc;
  wce::GetLocalTime(&local);
  wce::GetSystemTime(&utc);
  int64_t offset = SystemTimeToMs(1970, &local) - SystemTimeToMs(1970, &utc);
  // The two reads may straddle a tick; zones differ by whole minutes.
  int64_t half = offset < 0 ? -30000 : 30000;
  return (offset + half) / 60000 * 60000;
}
