// Fake memory roles: the C library's allocator and mprotect, as loader_linux has them, with
// every call counted and each allocation first offered to the test's refusal
// (host_fake_control.h).
#include "host/host_memory.h"

#include <stdlib.h>
#include <sys/mman.h>

#include "host_fake_control.h"
#include "posix_traits.h"

namespace n7q_test {

// Memory calls are counted, then those that obtain or protect memory ask the test's hook whether
// to fail before reaching the C library or the kernel. Refused calls are therefore counted too.
// Frees and releases are counted but cannot be refused, and commits are neither counted nor
// refused.
FakeMemoryCalls memory_calls;
// A non-zero answer from the hook refuses the call; a null hook refuses nothing.
std::atomic<int (*)(FakeMemoryRole role, uint32_t size)> memory_refuse{nullptr};

void MemoryFakeReset() {
  memory_calls.allocs = 0;
  memory_calls.reallocs = 0;
  memory_calls.frees = 0;
  memory_calls.alignedAllocs = 0;
  memory_calls.alignedFrees = 0;
  memory_calls.protects = 0;
  memory_calls.regionAllocs = 0;
  memory_calls.regionFrees = 0;
  memory_calls.reserves = 0;
  memory_calls.releases = 0;
  // The hook is cleared with the counts, so one test's refusals do not carry over into the next.
  memory_refuse.store(nullptr);
}

}  // namespace n7q_test

namespace {

bool Refused(n7q_test::FakeMemoryRole role, uint32_t size) {
  // The pointer is loaded once, so a hook cleared by another thread between the check and the call
  // cannot turn into a call through null.
  int (*refuse)(n7q_test::FakeMemoryRole, uint32_t) = n7q_test::memory_refuse.load();
  return refuse && refuse(role, size) != 0;
}

}  // namespace

void* HostMemoryAlloc(uint32_t size) {
  n7q_test::memory_calls.allocs++;
  return Refused(n7q_test::kFakeMemoryAlloc, size) ? nullptr : malloc(size);
}

void* HostMemoryRealloc(void* block, uint32_t size) {
  n7q_test::memory_calls.reallocs++;
  // A refusal leaves the old block allocated and unchanged, just as a failing realloc does, so the
  // caller still owns it.
  return Refused(n7q_test::kFakeMemoryRealloc, size) ? nullptr : realloc(block, size);
}

void HostMemoryFree(void* block) {
  n7q_test::memory_calls.frees++;
  free(block);
}

void* HostMemoryAlignedAlloc(uint32_t alignment, uint32_t size) {
  n7q_test::memory_calls.alignedAllocs++;
  if (Refused(n7q_test::kFakeMemoryAlignedAlloc, size)) return nullptr;
  void* block = nullptr;
  // posix_memalign reports failure by its return value, for instance when the alignment is not a
  // power of two or not a multiple of the pointer size.
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void HostMemoryAlignedFree(void* block) {
  n7q_test::memory_calls.alignedFrees++;
  free(block);
}

int HostMemoryProtect(void* block, uint32_t size, uint32_t access) {
  n7q_test::memory_calls.protects++;
  if (Refused(n7q_test::kFakeMemoryProtect, size)) return 1;
  // Access bits add up from no access at all, so an access of 0 closes the pages. mprotect needs a
  // block that starts on a page boundary.
  int prot = PROT_NONE;
  if (access & kHostMemoryRead) prot |= PROT_READ;
  if (access & kHostMemoryWrite) prot |= PROT_WRITE;
  if (access & kHostMemoryExecute) prot |= PROT_EXEC;
  return mprotect(block, size, prot) == 0 ? 0 : 1;
}

void* HostMemoryRegionAlloc(void*, uint32_t size) {
  n7q_test::memory_calls.regionAllocs++;
  // calloc makes the region start zeroed, unlike the plain allocation above.
  return Refused(n7q_test::kFakeMemoryRegionAlloc, size) ? nullptr : calloc(1, size);
}

void HostMemoryRegionFree(void*, void* block) {
  n7q_test::memory_calls.regionFrees++;
  free(block);
}

namespace {

void* Reserve(uint32_t size) {
  n7q_test::memory_calls.reserves++;
  if (Refused(n7q_test::kFakeMemoryReserve, size)) return nullptr;
  // This claims address space only: touching the range faults until Commit opens the pages for
  // reading and writing.
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
int Commit(void* address, uint32_t size) { return mprotect(address, size, PROT_READ | PROT_WRITE) == 0 ? 0 : 1; }
void Release(void* address, uint32_t size) {
  n7q_test::memory_calls.releases++;
  munmap(address, size);
}

}  // namespace

// The entries are matched by position, so their order must follow the struct's.
const HostReserveOps kHostReserveOps = {Reserve, Commit, Release};
