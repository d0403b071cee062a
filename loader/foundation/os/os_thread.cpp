#include "os/os_thread.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "config/name_hash.h"
#include "error_state.h"
#include "host/host_memory.h"
#include "memory/memory.h"

static_assert(sizeof(pthread_t) <= sizeof(OsThreadId), "thread handles must fit OsThreadId");

struct OsMutex {
  pthread_mutex_t mutex;
};

struct OsSemaphore {
  int32_t count;
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

// Every object comes from the OS allocator, never from an application heap.
static void* OsObjectAlloc(uint32_t size) { return n7qMallocOS(size, 1); }
static void OsObjectFree(void* block) { HostMemoryFree(block); }

static const uint32_t kThreadExtensionId = NameHash("n7qThread");

static void RecordTimeout() { SetError(kThreadExtensionId, kOsErrorTimeout, 0); }

// Absolute deadline on the clock the pthread timed calls measure against.
static timespec DeadlineAfter(int32_t ms) {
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

OsMutex* OsMutexCreate() {
  OsMutex* m = static_cast<OsMutex*>(OsObjectAlloc(sizeof(OsMutex)));
  if (!m) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  int rc = pthread_mutex_init(&m->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    OsObjectFree(m);
    return nullptr;
  }
  return m;
}

int OsMutexDestroy(OsMutex* mutex) {
  if (!mutex) return 0;
  pthread_mutex_destroy(&mutex->mutex);
  OsObjectFree(mutex);
  return 0;
}

int OsMutexLock(OsMutex* mutex, int32_t ms) {
  if (!mutex) return 1;
  if (ms == kOsWaitForever) return pthread_mutex_lock(&mutex->mutex) == 0 ? 0 : 1;
  if (ms == kOsTryOnce) {
    int rc = pthread_mutex_trylock(&mutex->mutex);
    if (rc == 0) return 0;
    if (rc == EBUSY) RecordTimeout();
    return 1;
  }
  timespec at = DeadlineAfter(ms);
  int rc = pthread_mutex_timedlock(&mutex->mutex, &at);
  if (rc == 0) return 0;
  if (rc == ETIMEDOUT) RecordTimeout();
  return 1;
}

int OsMutexUnlock(OsMutex* mutex) {
  if (!mutex) return 1;
  return pthread_mutex_unlock(&mutex->mutex) == 0 ? 0 : 1;
}

OsSemaphore* OsSemaphoreCreate(int32_t initial_count) {
  OsSemaphore* s = static_cast<OsSemaphore*>(OsObjectAlloc(sizeof(OsSemaphore)));
  if (!s) return nullptr;
  s->count = initial_count < 0 ? 0 : initial_count;
  if (pthread_mutex_init(&s->mutex, nullptr) != 0) {
    OsObjectFree(s);
    return nullptr;
  }
  if (pthread_cond_init(&s->condition, nullptr) != 0) {
    pthread_mutex_destroy(&s->mutex);
    OsObjectFree(s);
    return nullptr;
  }
  return s;
}

int OsSemaphoreDestroy(OsSemaphore* semaphore) {
  if (!semaphore) return 0;
  pthread_cond_destroy(&semaphore->condition);
  pthread_mutex_destroy(&semaphore->mutex);
  OsObjectFree(semaphore);
  return 0;
}

int OsSemaphoreWait(OsSemaphore* s, int32_t ms) {
  if (!s) return 1;
  if (pthread_mutex_lock(&s->mutex) != 0) return 1;
  if (s->count > 0) {
    s->count -= 1;
    pthread_mutex_unlock(&s->mutex);
    return 0;
  }
  if (ms == kOsTryOnce) {
    pthread_mutex_unlock(&s->mutex);
    sched_yield();
    RecordTimeout();
    return 1;
  }
  if (ms == kOsWaitForever) {
    while (s->count <= 0) pthread_cond_wait(&s->condition, &s->mutex);
    s->count -= 1;
    pthread_mutex_unlock(&s->mutex);
    return 0;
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
    return 0;
  }
  pthread_mutex_unlock(&s->mutex);
  if (rc == ETIMEDOUT)
    RecordTimeout();
  else
    SetError(kThreadExtensionId, kOsErrorWaitFailed, 1);
  return 1;
}

int OsSemaphorePost(OsSemaphore* s) {
  if (!s) return 1;
  pthread_mutex_lock(&s->mutex);
  int32_t was = s->count;
  s->count = was + 1;
  // Every sleeper re-tests the count, so only as many as there are units succeed.
  if (was == 0) pthread_cond_broadcast(&s->condition);
  pthread_mutex_unlock(&s->mutex);
  return 0;
}

int OsSemaphoreGetValue(OsSemaphore* s, int32_t* out_count) {
  if (!s || !out_count) return 1;
  *out_count = __atomic_load_n(&s->count, __ATOMIC_RELAXED);
  return 0;
}

TlsKey OsTlsKeyCreate() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return 0;
  return static_cast<TlsKey>(key) + 1;
}

void OsTlsKeyDelete(TlsKey key) {
  if (key == 0) return;
  pthread_key_delete(static_cast<pthread_key_t>(key - 1));
}

void* OsTlsGet(TlsKey key) {
  if (key == 0) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(key - 1));
}

void OsTlsSet(TlsKey key, void* value) {
  if (key == 0) return;
  pthread_setspecific(static_cast<pthread_key_t>(key - 1), value);
}

TlsKey TlsKeyCreate() { return OsTlsKeyCreate(); }
void TlsKeyDelete(TlsKey key) { OsTlsKeyDelete(key); }
void* TlsGet(TlsKey key) { return OsTlsGet(key); }
void TlsSet(TlsKey key, void* value) { OsTlsSet(key, value); }

enum : uint32_t { kStackPage = 4096, kStackAlign = 16 };

uint32_t OsThreadMinimumStack() { return static_cast<uint32_t>(PTHREAD_STACK_MIN); }

int OsThreadPlanStack(uint32_t stack_size, void* stack, OsThreadStackPlan* plan) {
  plan->use_default = 0;
  plan->base = nullptr;
  plan->size = 0;
  if (stack_size == 0) {
    plan->use_default = 1;
    return 0;
  }
  if (!stack) {
    // The OS allocates this stack, so a small request costs nothing to raise to what the
    // platform accepts; only a caller's own block is bound by its size.
    auto page_round = [](uint64_t n) { return (n + kStackPage - 1) / kStackPage * kStackPage; };
    uint64_t rounded = page_round(stack_size);
    uint64_t minimum = page_round(OsThreadMinimumStack());
    if (rounded < minimum) rounded = minimum;
    if (rounded > 0xFFFFF000u) rounded = 0xFFFFF000u;
    plan->size = static_cast<uint32_t>(rounded);
    return 0;
  } else {
    // Round the caller's block inwards: the thread may use only bytes it was given.
    uintptr_t low = reinterpret_cast<uintptr_t>(stack);
    uint64_t high = static_cast<uint64_t>(low) + stack_size;
    uint64_t first = (static_cast<uint64_t>(low) + kStackAlign - 1) / kStackAlign * kStackAlign;
    uint64_t last = high / kStackAlign * kStackAlign;
    plan->base = reinterpret_cast<void*>(static_cast<uintptr_t>(first));
    plan->size = last > first ? static_cast<uint32_t>(last - first) : 0;
  }
  return plan->size < OsThreadMinimumStack() ? 1 : 0;
}

OsThreadId OsThreadCreate(OsThreadStart start, void* argument, uint32_t stack_size, void* stack) {
  if (!start) return 0;
  OsThreadStackPlan plan;
  if (OsThreadPlanStack(stack_size, stack, &plan) != 0) return 0;
  pthread_t thread;
  int rc;
  if (plan.use_default) {
    rc = pthread_create(&thread, nullptr, start, argument);
  } else {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return 0;
    int set = plan.base ? pthread_attr_setstack(&attr, plan.base, plan.size)
                        : pthread_attr_setstacksize(&attr, plan.size);
    if (set != 0) {
      pthread_attr_destroy(&attr);
      return 0;
    }
    rc = pthread_create(&thread, &attr, start, argument);
    pthread_attr_destroy(&attr);
  }
  if (rc != 0) return 0;
  return static_cast<OsThreadId>(thread);
}

int OsThreadJoin(OsThreadId thread) {
  return pthread_join(static_cast<pthread_t>(thread), nullptr) == 0 ? 0 : 1;
}

void OsThreadExit() { pthread_exit(nullptr); }

OsThreadId OsThreadSelf() { return static_cast<OsThreadId>(pthread_self()); }

int OsThreadEqual(OsThreadId a, OsThreadId b) { return a == b ? 1 : 0; }

int OsInit() { return 0; }
void OsTerm() {}
void OsThreadRelease(OsThreadId) {}
