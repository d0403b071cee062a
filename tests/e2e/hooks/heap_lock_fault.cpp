// Built only into the test loader loader_linux_heap_fault (tests/CMakeLists.txt), never into
// loader_linux: the loader heap's allocations go through here (linked with --wrap), and the
// one made for the application's n7qDebugRegister faults with a null write while the heap's
// lock is held, as a fault inside the heap itself would. The OS allocations go through here
// too, and those of 1 GB or more fail, as on a device without that much address space.
#include <stdint.h>

#include "callback/callback_registry.h"
#include "error_state.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"

extern "C" void* __real__Z15BinnedHeapAllocP10BinnedHeapj(BinnedHeap* heap, uint32_t size);
extern "C" void* __wrap__Z15BinnedHeapAllocP10BinnedHeapj(BinnedHeap* heap, uint32_t size) {
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  uint32_t registering = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&n7qDebugRegister));
  if (heap == MemoryStateGet()->loaderHeap && trs && trs->currentApiFunction == registering)
    *static_cast<volatile int*>(nullptr) = 1;
  return __real__Z15BinnedHeapAllocP10BinnedHeapj(heap, size);
}

extern "C" void* __real__Z15HostMemoryAllocj(uint32_t size);
extern "C" void* __wrap__Z15HostMemoryAllocj(uint32_t size) {
  return size >= 0x40000000u ? nullptr : __real__Z15HostMemoryAllocj(size);
}

// Guarded blocks (application stacks among them) come from the aligned allocation.
extern "C" void* __real__Z22HostMemoryAlignedAllocjj(uint32_t alignment, uint32_t size);
extern "C" void* __wrap__Z22HostMemoryAlignedAllocjj(uint32_t alignment, uint32_t size) {
  return size >= 0x40000000u ? nullptr : __real__Z22HostMemoryAlignedAllocjj(alignment, size);
}
