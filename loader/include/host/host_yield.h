// Yield roles.
// Role words: yield poll sleep
#pragma once

#include <stdint.h>

// The host's part of a step, after the modules' polls (module_list.def's poll column): every
// pending host event turned into runtime events; returns once the host's event queue is empty.
void HostPollEvents(int64_t now);
// Sleeps at most ms (0 to 5) with the application lock released.
void HostSleepSlice(int ms, int64_t now);

// Wakes a host that blocks in an event wait after the yield-break flag was set.
void HostYieldWake();
