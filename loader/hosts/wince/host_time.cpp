// The host clock: the performance counter made monotonic, and UTC time that advances with it,
// so that neither a counter glitch nor a clock change during the run moves time backwards.
#include "host/host_time.h"
#include "host/host_upcalls.h"
#include "wince_clock.h"
#include "wince_services.h"

namespace {

struct ClockState {
  uint64_t frequency;  // counts per second, 0 until read
  int tickCounter;     // no performance counter: the tick counter counts instead
  uint64_t offset;     // added to every reading so that the value never falls
  uint64_t last;       // the last value handed out
  int haveLast;
  int64_t utcBaseMs;   // UTC at tick 0
};
ClockState clock_state;

enum : uint64_t { kFallbackFrequency = 1000 };

// A system without a performance counter gives no frequency: the millisecond tick counter
// then serves, as the system itself falls back to it.
void FrequencyRead() {
  wce::LARGE_INTEGER f;
  clock_state.tickCounter = !wce::QueryPerformanceFrequency(&f) || f.QuadPart <= 0;
  clock_state.frequency = clock_state.tickCounter ? kFallbackFrequency : static_cast<uint64_t>(f.QuadPart);
}

uint64_t PerfCounterRead() {
  wce::LARGE_INTEGER count;
  uint64_t reading = clock_state.tickCounter ? wce::GetTickCount()
                     : wce::QueryPerformanceCounter(&count) ? static_cast<uint64_t>(count.QuadPart) : 0;
  if (clock_state.haveLast && clock_state.last > reading + clock_state.offset) {
    clock_state.offset = clock_state.last - reading;
  }
  clock_state.last = reading + clock_state.offset;
  clock_state.haveLast = 1;
  return clock_state.last;
}

int64_t UtcNowMs() {
  wce::SYSTEMTIME utc;
  wce::GetSystemTime(&utc);
  return SystemTimeToMs(1970, &utc);
}

}  // namespace

int HostTimerInit() {
  FrequencyRead();
  PerfCounterRead();
  clock_state.utcBaseMs = UtcNowMs() - HostTimerGetTicks();
  return 0;
}

void HostTimerTerminate() {}

int HostTimerGetInt(int property) {
  if (property == 0) return 1;
  wince_services.SetError(kErrTimer, 1, kErrorLevelRejected);
  return -1;
}

int64_t HostTimerGetTicks() {
  if (clock_state.frequency == 0) FrequencyRead();
  return static_cast<int64_t>(PerfCounterRead() * 1000 / clock_state.frequency);
}

int64_t HostTimeUtcMs() { return HostTimerGetTicks() + clock_state.utcBaseMs; }

int64_t HostTimeLocalOffsetMs() {
  wce::SYSTEMTIME local, utc;
  wce::GetLocalTime(&local);
  wce::GetSystemTime(&utc);
  int64_t offset = SystemTimeToMs(1970, &local) - SystemTimeToMs(1970, &utc);
  // The two reads may straddle a tick; zones differ by whole minutes.
  int64_t half = offset < 0 ? -30000 : 30000;
  return (offset + half) / 60000 * 60000;
}
