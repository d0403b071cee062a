// Heap regions over the system's virtual memory.
#include "wince_memory.h"

#include "host/host_upcalls.h"
#include "wince_api.h"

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
