// The loader's own heap: a binned heap over a small region that chains OS chunks as it grows,
// shared by every thread under one mutex (none on a host without threads).
#include "clib/strings.h"
#include "host/host_memory.h"
#include "host/host_traits.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"
#include "module_state.h"
#include "os/os_thread.h"

namespace {

// The heap's lock for one operation. The mutex is error-checking: a thread that already holds
// it (the heap's own out-of-memory message reaching the heap again) does not get it, and its
// nested request is refused rather than run on a heap in the middle of an update.
struct LoaderHeapLock {
  explicit LoaderHeapLock(OsMutex* m) : mutex(m), held(!m || OsMutexLock(m, kOsWaitForever) == 0) {}
  ~LoaderHeapLock() {
    if (mutex && held) OsMutexUnlock(mutex);
  }
  OsMutex* mutex;
  bool held;
};

constexpr uint32_t kControlBytes = (sizeof(BinnedHeap) + 7) & ~7u;

}  // namespace

int LoaderHeapInit() {
  MemoryState* m = MemoryStateGet();
  ModuleStateSet(kMemoryStateBlockId, m, sizeof(MemoryState));
  if (m->loaderHeap) return 0;
  uint32_t regionBytes = HostTraitsGet()->loaderHeapBytes;
  uint8_t* block = static_cast<uint8_t*>(n7qMallocOS(kControlBytes + regionBytes + 8, 0));
  if (!block) return 1;
  BinnedHeap* heap = reinterpret_cast<BinnedHeap*>(block);
  uint8_t* region = reinterpret_cast<uint8_t*>(((uintptr_t)block + kControlBytes + 7) & ~(uintptr_t)7);
  BinnedHeapInit(heap, region, regionBytes);
  heap->growable = 1;
  BinnedHeapSetNonContiguous(heap);
  m->loaderHeap = heap;
  // Without threads there is nobody to lock out, and the current heap is the process's.
  if (HostTraitsGet()->threads) {
    m->threadKey = TlsKeyCreate();
    m->loaderHeapLock = OsMutexCreate();
  }
  return 0;
}

void LoaderHeapTerminate() {
  MemoryState* m = MemoryStateGet();
  if (m->loaderHeap) {
    BinnedHeapReleaseChunks(m->loaderHeap);
    HostMemoryFree(m->loaderHeap);
  }
  if (m->loaderHeapLock) OsMutexDestroy(m->loaderHeapLock);
  if (m->threadKey) TlsKeyDelete(m->threadKey);
  ModuleStateClear(kMemoryStateBlockId, m, sizeof(MemoryState));
}

void LoaderHeapLockRecover() {
  MemoryState* m = MemoryStateGet();
  // The mutex is error-checking: unlocking one this thread does not hold fails harmlessly.
  if (m->loaderHeapLock) OsMutexUnlock(m->loaderHeapLock);
}

void* LoaderHeapAlloc(uint32_t size) {
  MemoryState* m = MemoryStateGet();
  void* block = nullptr;
  if (m->loaderHeap) {
    LoaderHeapLock lock(m->loaderHeapLock);
    if (!lock.held) return nullptr;
    block = BinnedHeapAlloc(m->loaderHeap, size);
  }
  if (!block) {
    MemoryReport("Internal out of memory in n7q loader heap [alloc size = %d] [total=%d]", (int)size,
                 (int)HostTraitsGet()->loaderHeapBytes);
    return nullptr;
  }
  MemZero(block, size);
  return block;
}

void* LoaderHeapRealloc(void* block, uint32_t size) {
  MemoryState* m = MemoryStateGet();
  if (!m->loaderHeap) return nullptr;
  void* moved;
  {
    LoaderHeapLock lock(m->loaderHeapLock);
    if (!lock.held || !BinnedHeapOwns(m->loaderHeap, block)) return nullptr;
    moved = BinnedHeapRealloc(m->loaderHeap, block, size);
  }
  if (!moved) MemoryReport("Internal out of memory in n7q loader heap [alloc size = %d]", (int)size);
  return moved;
}

void LoaderHeapFree(void* block) {
  MemoryState* m = MemoryStateGet();
  if (!block || !m->loaderHeap) return;
  LoaderHeapLock lock(m->loaderHeapLock);
  if (!lock.held) return;
  if (BinnedHeapOwns(m->loaderHeap, block))
    BinnedHeapFree(m->loaderHeap, block);
  else
    HostMemoryFree(block);
}
