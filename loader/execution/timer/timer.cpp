// Timer module: the clock runs; application timers arrive with the callback registry.
#include "timer/timer.h"

#include "host/host.h"

static int64_t start_ticks;

int TimerInit() {
  start_ticks = HostTimerGetTicks();
  return 0;
}

void TimerTerminate() {}

int64_t TimerElapsedMs() { return HostTimerGetTicks() - start_ticks; }

N7Q_APPCALL int n7qTimerSet(uint32_t ms, TimerCallback callback, void* user) { return 1; }
