// Memory roles over the C library's allocator and mprotect.
#include "host/host_memory.h"

#include <stdlib.h>
#include <sys/mman.h>

#include "posix_traits.h"

void* HostMemoryAlloc(uint32_t size) { return malloc(size); }

void* HostMemoryRealloc(void* block, uint32_t size) { return realloc(block, size); }

void HostMemoryFree(void* block) { free(block); }

void* HostMemoryAlignedAlloc(uint32_t alignment, uint32_t size) {
  void* block = nullptr;
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void HostMemoryAlignedFree(void* block) { free(block); }

int HostMemoryProtect(void* block, uint32_t size, uint32_t access) {
  int prot = PROT_NONE;
  if (access & kHostMemoryRead) prot |= PROT_READ;
  if (access & kHostMemoryWrite) prot |= PROT_WRITE;
  if (access & kHostMemoryExecute) prot |= PROT_EXEC;
  return mprotect(block, size, prot) == 0 ? 0 : 1;
}

// Heap regions come from the C library's allocator: nothing asks for them to be reserved
// apart, and the caller sets the out-of-memory flag on a NULL. calloc clears only what it
// did not map afresh.
void* HostMemoryRegionAlloc(void*, uint32_t size) { return calloc(1, size); }

void HostMemoryRegionFree(void*, void* block) { free(block); }

// Reservations are inaccessible anonymous mappings that take no memory until committed.
static void* Reserve(uint32_t size) {
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
static int Commit(void* address, uint32_t size) { return mprotect(address, size, PROT_READ | PROT_WRITE) == 0 ? 0 : 1; }
static void Release(void* address, uint32_t size) { munmap(address, size); }

const HostReserveOps kHostReserveOps = {Reserve, Commit, Release};
