// The loader's millisecond clock is the Timer module's, one layer up; the code below it
// reads the clock through this hook, which the runtime registers at start-up.
#pragma once

#include <stdint.h>

struct ClockHooks {
  // Milliseconds since the first Timer start of the process (TimerElapsedMs).
  int64_t (*elapsedMs)() = nullptr;
};

// NULL (or a NULL member) goes back to the host's tick counter.
void ClockSetHooks(const ClockHooks* hooks);
// The registered clock; until one is, the host's ticks, which is what the Timer's clock
// reads before its first start.
int64_t ClockElapsedMs();
