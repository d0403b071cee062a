// Yield roles of loader_wince until its window lands: no events, nothing to sleep on.
#include "host/host_yield.h"

void HostPollEvents(int64_t) {}
void HostSleepSlice(int, int64_t) {}
