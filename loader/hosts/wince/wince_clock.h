// The host clock's calendar arithmetic.
#pragma once

#include <stdint.h>

#include "wince_api.h"

// Days of the years from a up to b - 1 (0 when a >= b).
int64_t DaysBetweenYears(int a, int b);
// Milliseconds from the start of baseYear to time (read as a calendar date, no zone).
int64_t SystemTimeToMs(int baseYear, const wce::SYSTEMTIME* time);
