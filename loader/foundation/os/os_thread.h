// Thin layer over the host's thread operations: error-checking mutexes and counting semaphores with
// millisecond time-outs, thread-local keys and OS threads with caller-given stacks.
//
// Time-outs: -1 waits without limit, 0 tries once, any other value (taken as signed) is a
// deadline of now + ms. Unsuccessful tries and expired deadlines record (1000, 0), other
// semaphore wait failures (9, 1), under the thread extension's id.
#pragma once

#include <stdint.h>

#include "host/host_thread.h"

// The host's record lives inside the loader's object, so that every object comes from the
// OS allocator and its failure shows the loader's own message; after it, the host's thread
// operations that made the object.
struct OsMutex {
  HostMutexRecord record;
  const HostThreadOps* ops;
};
struct OsSemaphore;

// Handle of a thread-local key from the host; 0 stands for no key.
typedef uint32_t TlsKey;
// The OS thread handle, compared by plain equality; 0 is no thread.
typedef uintptr_t OsThreadId;
// Start routine of an OS thread (loader code; its result is not used).
typedef void* (*OsThreadStart)(void* argument);

enum : int32_t { kOsWaitForever = -1, kOsTryOnce = 0 };
enum : int32_t { kOsErrorTimeout = 1000, kOsErrorWaitFailed = 9 };

// Mutexes. Create gives null when memory is exhausted (the allocator shows its message).
OsMutex* OsMutexCreate();
int OsMutexDestroy(OsMutex* mutex);
// Records the time-out of a busy try or a passed deadline.
void OsMutexRecordTimeout();
// 0 locked, 1 not locked. A lock by the owner fails (1, no error) instead of deadlocking,
// except on a try, where a held mutex is simply busy. Inline: the thread extension's lock
// pairs go straight to the host.
inline int OsMutexLock(OsMutex* mutex, int32_t ms) {
  if (!mutex) return 1;
  if (ms == kOsWaitForever && mutex->ops->mutexLockForever) {
    return mutex->ops->mutexLockForever(&mutex->record) == 0 ? 0 : 1;
  }
  int rc = mutex->ops->mutexLock(&mutex->record, ms);
  if (rc == kHostWaitDone) return 0;
  // A lock by the owner fails without an error; a busy try or a passed deadline records one.
  if (rc == kHostWaitTimedOut) OsMutexRecordTimeout();
  return 1;
}
// 0, or 1 when the caller does not own the mutex.
inline int OsMutexUnlock(OsMutex* mutex) {
  if (!mutex) return 1;
  return mutex->ops->mutexUnlock(&mutex->record) == 0 ? 0 : 1;
}

// Counting semaphores.
OsSemaphore* OsSemaphoreCreate(int32_t initial_count);
int OsSemaphoreDestroy(OsSemaphore* semaphore);
// 0 when one unit was taken, 1 otherwise. A timed wait ends by its deadline however
// often it is woken without a unit.
int OsSemaphoreWait(OsSemaphore* semaphore, int32_t ms);
int OsSemaphorePost(OsSemaphore* semaphore);
// Copies the count without taking the semaphore's mutex (may be stale at once).
int OsSemaphoreGetValue(OsSemaphore* semaphore, int32_t* out_count);

// Thread-local keys; the loader-wide names forward to the Os* functions.
TlsKey OsTlsKeyCreate();
void OsTlsKeyDelete(TlsKey key);
void* OsTlsGet(TlsKey key);
void OsTlsSet(TlsKey key, void* value);
TlsKey TlsKeyCreate();
void TlsKeyDelete(TlsKey key);
void* TlsGet(TlsKey key);
void TlsSet(TlsKey key, void* value);

// The stack an OS thread is created with: size 0 means the OS default (useDefault).
// A stack the OS allocates is a page multiple, raised to the platform minimum; a
// caller-given block is shrunk to its aligned interior, never declared larger than it is.
struct OsThreadStackPlan {
  uint8_t useDefault;
  void* base;      // lowest address of a caller-given stack, null when the OS allocates one
  uint32_t size;   // bytes the thread is given
};
// 0 with the plan filled, 1 when a caller-given block is below the platform minimum.
int OsThreadPlanStack(uint32_t stack_size, void* stack, OsThreadStackPlan* plan);
// Smallest stack the platform accepts.
uint32_t OsThreadMinimumStack();

// Threads. Create gives the new thread's id, 0 on failure.
OsThreadId OsThreadCreate(OsThreadStart start, void* argument, uint32_t stack_size, void* stack);
int OsThreadJoin(OsThreadId thread);
void OsThreadExit();
OsThreadId OsThreadSelf();
int OsThreadEqual(OsThreadId a, OsThreadId b);

// Host hooks of the thread core; nothing to do on Linux.
int OsInit();
void OsTerm();
void OsThreadRelease(OsThreadId thread);
