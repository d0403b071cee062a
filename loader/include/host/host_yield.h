// Yield roles.
#pragma once

#include <stdint.h>

// Wakes a host that blocks in an event wait after the yield-break flag was set.
void HostYieldWake();
