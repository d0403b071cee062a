// OS threads, thread-local keys, mutexes and semaphores, and per-thread crash capture: an
// optional capability (the traits' threads). The OS layer (foundation/os) builds OsMutex,
// OsSemaphore and the Tls functions on these and records the errors; the host only answers.
//
// Time-outs: -1 waits without limit, 0 tries once, any other value (taken as signed) is a
// deadline of now + ms, one deadline for the whole wait.
#pragma once

#include <stdint.h>

// Answers of the waiting roles.
enum HostWaitResult : int32_t {
  kHostWaitDone = 0,      // locked / a unit was taken
  kHostWaitTimedOut = 1,  // a try found it busy, or the deadline passed
  kHostWaitFailed = 2,    // any other failure (a lock by the owner, no such object)
};

// Storage of a mutex or semaphore, kept inside the OS layer's object (which the loader
// allocates); the host lays its own record over it.
enum : uint32_t { kHostMutexRecordSize = 64, kHostSemaphoreRecordSize = 128 };
struct HostMutexRecord {
  alignas(8) uint8_t storage[kHostMutexRecordSize];
};
struct HostSemaphoreRecord {
  alignas(8) uint8_t storage[kHostSemaphoreRecordSize];
};

// The operations, offered through the traits' threads member (NULL where the host has no
// OS threads for the loader's own objects; the OS layer then makes none).
struct HostThreadOps {
  // Gives the calling thread its own alternate signal stack and crash handlers; 0.
  int (*signalStackCreate)();
  // Frees the calling thread's alternate signal stack.
  void (*signalStackFree)();

  // An error-checking mutex: a lock by its owner fails instead of deadlocking, an unlock by
  // another thread fails. Init 0 / 1.
  int (*mutexInit)(HostMutexRecord* mutex);
  void (*mutexDestroy)(HostMutexRecord* mutex);
  // A HostWaitResult; on a try a mutex held by anyone (the caller too) is kHostWaitTimedOut.
  int (*mutexLock)(HostMutexRecord* mutex, int32_t ms);
  // 0, or non-zero when the caller does not own the mutex. It may answer with the OS's own
  // result, so that it can end in the OS's call (one return fewer in every lock pair).
  int (*mutexUnlock)(HostMutexRecord* mutex);
  // The lock without a time limit: 0 locked, non-zero failed (a lock by the owner), again
  // the OS's own answer. NULL: the OS layer uses mutexLock with -1.
  int (*mutexLockForever)(HostMutexRecord* mutex);

  // A counting semaphore starting at count (0 or more). Init 0 / 1.
  int (*semaphoreInit)(HostSemaphoreRecord* semaphore, int32_t count);
  void (*semaphoreDestroy)(HostSemaphoreRecord* semaphore);
  // A HostWaitResult. A try that finds no unit gives up the processor once before it answers;
  // a unit that arrives with the deadline still counts.
  int (*semaphoreWait)(HostSemaphoreRecord* semaphore, int32_t ms);
  // 0 / 1.
  int (*semaphorePost)(HostSemaphoreRecord* semaphore);
  // The count, read without taking the semaphore (may be stale at once).
  int32_t (*semaphoreCount)(HostSemaphoreRecord* semaphore);

  // Thread-local keys: a key other than 0, or 0 when none is left.
  uint32_t (*tlsKeyCreate)();
  void (*tlsKeyDelete)(uint32_t key);
  // NULL for a key never set on this thread.
  void* (*tlsGet)(uint32_t key);
  void (*tlsSet)(uint32_t key, void* value);

  // OS threads. stack is the lowest address of a caller-given stack of size bytes, or NULL
  // for a stack of size bytes that the host allocates; size 0 asks for the OS default. The
  // thread's id, 0 on failure. Ids are compared by plain equality.
  uintptr_t (*threadCreate)(void* (*start)(void* argument), void* argument, void* stack, uint32_t size);
  // Waits for the thread to end; 0 / 1.
  int (*threadJoin)(uintptr_t thread);
  // Ends the calling thread; never returns.
  void (*threadExit)();
  uintptr_t (*threadSelf)();
  // Smallest stack the OS accepts for a thread.
  uint32_t (*threadMinimumStack)();

  // The calling thread is one the loader did not make (the sound output's, the recording's)
  // and is about to run application code: it gets an alternate signal stack and crash
  // handlers, kept until it ends (nothing when it has one). NULL: nothing to give.
  void (*foreignThreadEnter)();
  // Such a thread faulted in application code and was reported: it goes back to where the
  // host called into the loader on it, and from then on never calls the application again.
  // Does not return. NULL: not offered (the fault's end runs as on the loader's threads).
  void (*foreignThreadLeave)();
};
