// Makes freshly written code visible to instruction fetch.
#pragma once

#include <stdint.h>

// The Linux ARM private cache-flush call over [start, start + length); returns its result
// (0 in the host build, whose instruction fetch is coherent).
int CpuCacheFlush(void* start, uint32_t length);
