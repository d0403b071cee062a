// Heap regions of loader_wince: address space reserved and committed as a whole, for the
// Memory module's configured heaps on this host.
#pragma once

#include <stdint.h>

// A region of size bytes, read-write; 0 with the out-of-memory flag set when either the
// reservation or the commit is refused.
void* HostMemoryRegionAlloc(void* context, uint32_t size);
void HostMemoryRegionFree(void* context, void* block);
