// Cache flush of the 32-bit x86 test build: x86 instruction fetch sees stores at once, so
// there is nothing to flush.
#include "host/host_platform.h"

int HostCacheFlush(void*, uint32_t) { return 0; }
