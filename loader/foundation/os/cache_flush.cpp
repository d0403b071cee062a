#include "os/cache_flush.h"

#include "host/host_platform.h"

int CpuCacheFlush(void* start, uint32_t length) { return HostCacheFlush(start, length); }
