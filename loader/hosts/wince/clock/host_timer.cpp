// The host's tick counter: the performance counter made monotonic, so that a counter glitch
// never moves time backwards.
#include "host/host_timer.h"

#include "host/host_upcalls.h"
#include "clock/wince_clock.h"

namespace {

struct ClockState {
  uint64_t frequency;  // counts per second, 0 until read
  int tickCounter;     // no performance counter: the tick counter counts instead
  uint64_t offset;     // added to every reading so that the value never falls
  uint64_t last;       // the last value handed out
  int haveLast;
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

}  // namespace

int HostTimerInit() {
  FrequencyRead();
  PerfCounterRead();
  ClockUtcAnchor(HostTimerGetTicks());
  return 0;
}

void HostTimerTerminate() {}

int HostTimerGetInt(int property) {
  if (property == 0) return 1;
  SetError(kErrTimer, 1, kErrorLevelRejected);
  return -1;
}

int64_t HostTimerGetTicks() {
  if (clock_state.frequency == 0) FrequencyRead();
  return static_cast<int64_t>(PerfCounterRead() * 1000 / clock_state.frequency);
}
