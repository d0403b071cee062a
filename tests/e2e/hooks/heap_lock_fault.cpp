// Built only into the test loader loader_linux_heap_fault (tests/CMakeLists.txt), never into
// loader_linux. The C library's mutex lock goes through here (linked with --wrap): the first
// time the loader heap's lock is taken for the application's n7qDebugRegister, a null write
// faults while the lock is held, as a fault inside the heap itself would (once: the end of the
// run takes the lock again to free what the run held). The C library's
// allocations and mappings go through here too, and those of 1 GB or more fail, as on a device
// without that much address space.
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "callback/callback_registry.h"
#include "error_state.h"
#include "memory/memory.h"
#include "os/os_thread.h"

extern "C" {
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
void* __real_malloc(size_t size);
int __real_posix_memalign(void** block, size_t alignment, size_t size);
void* __real_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
}

namespace {

// The host keeps the mutex inside the OS layer's record of the heap's lock.
bool IsLoaderHeapLock(const pthread_mutex_t* mutex) {
  const OsMutex* lock = MemoryStateGet()->loaderHeapLock;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(mutex);
  const uint8_t* record = reinterpret_cast<const uint8_t*>(lock);
  return lock && at >= record && at < record + sizeof(OsMutex);
}

constexpr size_t kNoSuchMemory = 0x40000000u;

}  // namespace

extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  static bool faulted = false;
  int rc = __real_pthread_mutex_lock(mutex);
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  uint32_t registering = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&n7qDebugRegister));
  if (rc == 0 && !faulted && trs && trs->currentApiFunction == registering && IsLoaderHeapLock(mutex)) {
    faulted = true;
    *static_cast<volatile int*>(nullptr) = 1;
  }
  return rc;
}

extern "C" void* __wrap_malloc(size_t size) {
  return size >= kNoSuchMemory ? nullptr : __real_malloc(size);
}

// Guarded blocks come from the aligned allocation.
extern "C" int __wrap_posix_memalign(void** block, size_t alignment, size_t size) {
  return size >= kNoSuchMemory ? ENOMEM : __real_posix_memalign(block, alignment, size);
}

// Application stacks are reserved address space, mapped.
extern "C" void* __wrap_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  if (length >= kNoSuchMemory) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return __real_mmap(address, length, protection, flags, fd, offset);
}
