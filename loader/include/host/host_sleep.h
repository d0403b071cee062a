// Sleep roles.
#pragma once

#include <stdint.h>

// Sleeps at most ms (0 to 5) with the application lock released.
void HostSleepSlice(int ms, int64_t now);
