// Memory roles: the C library's allocator and page protection on Linux.
#pragma once

#include <stdint.h>

enum HostMemoryAccess : uint32_t {
  kHostMemoryRead = 1,
  kHostMemoryWrite = 2,
  kHostMemoryExecute = 4,
};

void* HostMemoryAlloc(uint32_t size);
void* HostMemoryRealloc(void* block, uint32_t size);
void HostMemoryFree(void* block);
// A block of size bytes starting at a multiple of alignment (a power of two, at least the
// size of a pointer), for guarded blocks; NULL on failure. Freed with HostMemoryAlignedFree.
void* HostMemoryAlignedAlloc(uint32_t alignment, uint32_t size);
void HostMemoryAlignedFree(void* block);
// Sets the access of the pages covering [block, block + size) to the HostMemoryAccess bits
// (0 = no access); 0 on success.
int HostMemoryProtect(void* block, uint32_t size, uint32_t access);
// A heap region of size bytes, readable and writable and reading zero, released as a whole by
// HostMemoryRegionFree; NULL on failure, with the out-of-memory flag set (by the caller too).
// Used for the configured heaps on a host without guarded memory (host/host_traits.h);
// context is the caller's, passed back unread.
void* HostMemoryRegionAlloc(void* context, uint32_t size);
void HostMemoryRegionFree(void* context, void* block);

// Reserved address space, which no access reaches until committed. An application stack lies
// at the top of a reservation whose room below it is never committed, so that running off the
// stack faults at once however far one frame reaches, and writes nothing else.
struct HostReserveOps {
  // size bytes (a multiple of 4096) of address space at a page boundary; NULL on failure.
  void* (*reserve)(uint32_t size);
  // [address, address + size), page-aligned inside a reservation, made readable and
  // writable; 0 on success.
  int (*commit)(void* address, uint32_t size);
  // Gives back the whole reservation that reserve gave (its address and size).
  void (*release)(void* address, uint32_t size);
};
