// Memory roles of loader_wince: the standard C library's allocator, which the Windows CE
// runtime has too; no page protection, so no guarded blocks; heap regions and the reserved
// address space of application stacks over the system's virtual memory.
#include "host/host_memory.h"

#include <stdlib.h>

#include "host/host_upcalls.h"
#include "wince_api.h"
#include "program/wince_traits.h"

void* HostMemoryAlloc(uint32_t size) { return malloc(size); }
void* HostMemoryRealloc(void* block, uint32_t size) { return realloc(block, size); }
void HostMemoryFree(void* block) { free(block); }
// No page protection, so no guarded blocks.
void* HostMemoryAlignedAlloc(uint32_t, uint32_t) { return nullptr; }
void HostMemoryAlignedFree(void*) {}
int HostMemoryProtect(void*, uint32_t, uint32_t) { return 1; }

void* HostMemoryRegionAlloc(void*, uint32_t size) {
  void* region = wce::VirtualAlloc(nullptr, size, wce::MEM_RESERVE, wce::PAGE_NOACCESS);
  void* committed = region ? wce::VirtualAlloc(region, size, wce::MEM_COMMIT, wce::PAGE_READWRITE) : nullptr;
  if (!committed) {
    // A reservation that cannot be committed is given back, not kept unusable.
    if (region) wce::VirtualFree(region, 0, wce::MEM_RELEASE);
    MemoryOutOfMemoryFlagSet();
    return nullptr;
  }
  return committed;
}

void HostMemoryRegionFree(void*, void* block) { wce::VirtualFree(block, 0, wce::MEM_RELEASE); }

namespace {

// Reserved pages have no access until committed, as the system keeps them.
void* Reserve(uint32_t size) { return wce::VirtualAlloc(nullptr, size, wce::MEM_RESERVE, wce::PAGE_NOACCESS); }
int Commit(void* address, uint32_t size) {
  return wce::VirtualAlloc(address, size, wce::MEM_COMMIT, wce::PAGE_READWRITE) != nullptr ? 0 : 1;
}
void Release(void* address, uint32_t) { wce::VirtualFree(address, 0, wce::MEM_RELEASE); }

}  // namespace

const HostReserveOps kWinceReserveOps = {Reserve, Commit, Release};
