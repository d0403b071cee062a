// Timer roles: the tick counter.
#pragma once

#include <stdint.h>

// Marks the clock available; 0.
int HostTimerInit();

void HostTimerTerminate();

// Property 0 = clock available; other numbers error (Timer, 1, 1) and -1.
int HostTimerGetInt(int property);

// Millisecond tick counter (a 32-bit count widened with a zero high word on Linux).
int64_t HostTimerGetTicks();
