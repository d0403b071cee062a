// Clock roles. Times are 64-bit millisecond counts.
// Role words: time timer
#pragma once

#include <stdint.h>

// Marks the clock available; 0.
int HostTimerInit();
void HostTimerTerminate();
// Property 0 = clock available; other numbers error (Timer, 1, 1) and -1.
int HostTimerGetInt(int property);
// Millisecond tick counter (a 32-bit count widened with a zero high word on Linux).
int64_t HostTimerGetTicks();
// Milliseconds since 1970-01-01 UTC; -1 on failure.
int64_t HostTimeUtcMs();
// Offset of local time from UTC in milliseconds, positive east of Greenwich.
int64_t HostTimeLocalOffsetMs();
