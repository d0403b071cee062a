// Thread operations over POSIX threads.
#include "posix_thread.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "thread handles must fit a uintptr_t");

namespace {

struct PosixMutex {
  pthread_mutex_t mutex;
};

struct PosixSemaphore {
  int32_t count;
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

static_assert(sizeof(PosixMutex) <= kHostMutexRecordSize, "mutex record too small");
static_assert(sizeof(PosixSemaphore) <= kHostSemaphoreRecordSize, "semaphore record too small");

PosixMutex* M(HostMutexRecord* record) { return reinterpret_cast<PosixMutex*>(record->storage); }
PosixSemaphore* S(HostSemaphoreRecord* record) {
  return reinterpret_cast<PosixSemaphore*>(record->storage);
}

// Absolute deadline on the clock the pthread timed calls measure against.
timespec DeadlineAfter(int32_t ms) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t deadline = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + ms;
  timespec at;
  at.tv_sec = static_cast<time_t>(deadline / 1000);
  at.tv_nsec = static_cast<long>(deadline % 1000) * 1000000;
  if (at.tv_nsec < 0) {  // a deadline before the epoch is still a deadline in the past
    at.tv_sec -= 1;
    at.tv_nsec += 1000000000;
  }
  return at;
}

}  // namespace

int PosixMutexInit(HostMutexRecord* record) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  int rc = pthread_mutex_init(&M(record)->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc == 0 ? 0 : 1;
}

void PosixMutexDestroy(HostMutexRecord* record) { pthread_mutex_destroy(&M(record)->mutex); }

int PosixMutexLock(HostMutexRecord* record, int32_t ms) {
  pthread_mutex_t* mutex = &M(record)->mutex;
  if (ms == -1) return pthread_mutex_lock(mutex) == 0 ? kHostWaitDone : kHostWaitFailed;
  if (ms == 0) {
    int rc = pthread_mutex_trylock(mutex);
    if (rc == 0) return kHostWaitDone;
    return rc == EBUSY ? kHostWaitTimedOut : kHostWaitFailed;
  }
  timespec at = DeadlineAfter(ms);
  int rc = pthread_mutex_timedlock(mutex, &at);
  if (rc == 0) return kHostWaitDone;
  return rc == ETIMEDOUT ? kHostWaitTimedOut : kHostWaitFailed;
}

// pthread's lock and unlock reached through pointers that the dynamic loader fills with
// their addresses: one indirect jump into the C library instead of a branch to its stub
// (another page, so the emulator does not chain it) and the stub's own jump. Not const, so
// that the compiler keeps the pointer rather than calling the stub.
int (*posix_mutex_lock_entry)(pthread_mutex_t*) = pthread_mutex_lock;
int (*posix_mutex_unlock_entry)(pthread_mutex_t*) = pthread_mutex_unlock;

// These two answer with pthread's own result, so that each ends in a jump into pthread.
int PosixMutexUnlock(HostMutexRecord* record) { return posix_mutex_unlock_entry(&M(record)->mutex); }

int PosixMutexLockForever(HostMutexRecord* record) { return posix_mutex_lock_entry(&M(record)->mutex); }

int PosixSemaphoreInit(HostSemaphoreRecord* record, int32_t count) {
  PosixSemaphore* s = S(record);
  s->count = count;
  if (pthread_mutex_init(&s->mutex, nullptr) != 0) return 1;
  if (pthread_cond_init(&s->condition, nullptr) != 0) {
    pthread_mutex_destroy(&s->mutex);
    return 1;
  }
  return 0;
}

void PosixSemaphoreDestroy(HostSemaphoreRecord* record) {
  PosixSemaphore* s = S(record);
  pthread_cond_destroy(&s->condition);
  pthread_mutex_destroy(&s->mutex);
}

int PosixSemaphoreWait(HostSemaphoreRecord* record, int32_t ms) {
  PosixSemaphore* s = S(record);
  if (pthread_mutex_lock(&s->mutex) != 0) return kHostWaitFailed;
  if (s->count > 0) {
    s->count -= 1;
    pthread_mutex_unlock(&s->mutex);
    return kHostWaitDone;
  }
  if (ms == 0) {
    pthread_mutex_unlock(&s->mutex);
    sched_yield();
    return kHostWaitTimedOut;
  }
  if (ms == -1) {
    while (s->count <= 0) pthread_cond_wait(&s->condition, &s->mutex);
    s->count -= 1;
    pthread_mutex_unlock(&s->mutex);
    return kHostWaitDone;
  }
  // One deadline for the whole wait: wake-ups that find no unit do not extend it.
  timespec at = DeadlineAfter(ms);
  int rc = 0;
  while (s->count <= 0) {
    rc = pthread_cond_timedwait(&s->condition, &s->mutex, &at);
    if (rc != 0) break;
  }
  if (s->count > 0) {  // a unit that arrived with the time-out still counts
    s->count -= 1;
    pthread_mutex_unlock(&s->mutex);
    return kHostWaitDone;
  }
  pthread_mutex_unlock(&s->mutex);
  return rc == ETIMEDOUT ? kHostWaitTimedOut : kHostWaitFailed;
}

int PosixSemaphorePost(HostSemaphoreRecord* record) {
  PosixSemaphore* s = S(record);
  pthread_mutex_lock(&s->mutex);
  int32_t was = s->count;
  s->count = was + 1;
  // Every sleeper re-tests the count, so only as many as there are units succeed.
  if (was == 0) pthread_cond_broadcast(&s->condition);
  pthread_mutex_unlock(&s->mutex);
  return 0;
}

// Read under the mutex that guards every change of the count: a lock-free read beside those
// plain writes is a data race.
int32_t PosixSemaphoreCount(HostSemaphoreRecord* record) {
  PosixSemaphore* s = S(record);
  pthread_mutex_lock(&s->mutex);
  int32_t count = s->count;
  pthread_mutex_unlock(&s->mutex);
  return count;
}

// Keys are the pthread key plus 1, so that 0 stands for no key.
uint32_t PosixTlsKeyCreate() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return 0;
  return static_cast<uint32_t>(key) + 1;
}

void PosixTlsKeyDelete(uint32_t key) { pthread_key_delete(static_cast<pthread_key_t>(key - 1)); }

void* PosixTlsGet(uint32_t key) { return pthread_getspecific(static_cast<pthread_key_t>(key - 1)); }

void PosixTlsSet(uint32_t key, void* value) {
  pthread_setspecific(static_cast<pthread_key_t>(key - 1), value);
}

uintptr_t PosixThreadCreate(void* (*start)(void* argument), void* argument, void* stack,
                           uint32_t size) {
  pthread_t thread;
  int rc;
  if (size == 0) {
    rc = pthread_create(&thread, nullptr, start, argument);
  } else {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return 0;
    int set = stack ? pthread_attr_setstack(&attr, stack, size) : pthread_attr_setstacksize(&attr, size);
    if (set != 0) {
      pthread_attr_destroy(&attr);
      return 0;
    }
    rc = pthread_create(&thread, &attr, start, argument);
    pthread_attr_destroy(&attr);
  }
  if (rc != 0) return 0;
  return static_cast<uintptr_t>(thread);
}

int PosixThreadJoin(uintptr_t thread) {
  return pthread_join(static_cast<pthread_t>(thread), nullptr) == 0 ? 0 : 1;
}

void PosixThreadExit() { pthread_exit(nullptr); }

uintptr_t PosixThreadSelf() { return static_cast<uintptr_t>(pthread_self()); }

uint32_t PosixThreadMinimumStack() { return static_cast<uint32_t>(PTHREAD_STACK_MIN); }
