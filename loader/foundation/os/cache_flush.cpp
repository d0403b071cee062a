/*
 * Forwards the flush to the host platform and returns its result unchanged.
 */
#include "os/cache_flush.h"

#include "host/host_platform.h"

int CpuCacheFlush(void* start, uint32_t length) { return HostPlatformCacheFlush(start, length); }
