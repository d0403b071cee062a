// Memory roles of loader_wince until its memory layer lands: the standard C library's
// allocator, which the Windows CE runtime has too; no page protection, so no guarded blocks.
#include <stdlib.h>

#include "host/host_memory.h"

void* HostMemoryAlloc(uint32_t size) { return malloc(size); }
void* HostMemoryRealloc(void* block, uint32_t size) { return realloc(block, size); }
void HostMemoryFree(void* block) { free(block); }
// No page protection yet, so no guarded blocks.
void* HostMemoryAlignedAlloc(uint32_t, uint32_t) { return nullptr; }
void HostMemoryAlignedFree(void*) {}
int HostMemoryProtect(void*, uint32_t, uint32_t) { return 1; }
