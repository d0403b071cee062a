// The host clock's calendar arithmetic, and the anchor of its UTC time.
#pragma once

#include <stdint.h>

#include "wince_api.h"

// Days of the years from a up to b - 1 (0 when a >= b).
int64_t DaysBetweenYears(int a, int b);
// Milliseconds from the start of baseYear to time (read as a calendar date, no zone).
int64_t SystemTimeToMs(int baseYear, const wce::SYSTEMTIME* time);
// Makes the UTC time of tick count ticks the system's UTC time now (host_time.cpp); the
// timer's start calls it.
void ClockUtcAnchor(int64_t ticks);
