// Makes freshly written code visible to instruction fetch.
#pragma once

#include <stdint.h>

// The host's cache flush over [start, start + length) (HostPlatformCacheFlush); returns its result
// (0 where instruction fetch is coherent, as in the x86 build).
int CpuCacheFlush(void* start, uint32_t length);
