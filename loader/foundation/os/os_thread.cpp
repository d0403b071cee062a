#include "os/os_thread.h"

#include "name_hash.h"
#include "error_state.h"
#include "host/host_memory.h"
#include "host/host_exit.h"
#include "host/host_thread.h"
#include "host/host_traits.h"
#include "memory/memory.h"

// The host's record lives inside the loader's object, as the mutex's does, and so do the
// operations that made it.
struct OsSemaphore {
  HostSemaphoreRecord record;
  const HostThreadOps* ops;
};

// Every object comes from the OS allocator, never from an application heap.
static void* OsObjectAlloc(uint32_t size) { return n7qMallocOS(size, 1); }
static void OsObjectFree(void* block) { HostMemoryFree(block); }

// The host's thread operations; NULL where it has none, and then no object is made.
static const HostThreadOps* Ops() { return HostTraitsGet()->threads; }

static const uint32_t kThreadExtensionId = NameHash("n7qThread");

static void RecordTimeout() { SetError(kThreadExtensionId, kOsErrorTimeout, kErrorLevelExpected); }

OsMutex* OsMutexCreate() {
  const HostThreadOps* ops = Ops();
  if (!ops) return nullptr;
  OsMutex* m = static_cast<OsMutex*>(OsObjectAlloc(sizeof(OsMutex)));
  if (!m) return nullptr;
  m->ops = ops;
  if (ops->mutexInit(&m->record) != 0) {
    OsObjectFree(m);
    return nullptr;
  }
  return m;
}

int OsMutexDestroy(OsMutex* mutex) {
  if (!mutex) return 0;
  mutex->ops->mutexDestroy(&mutex->record);
  OsObjectFree(mutex);
  return 0;
}

void OsMutexRecordTimeout() { RecordTimeout(); }

OsSemaphore* OsSemaphoreCreate(int32_t initial_count) {
  const HostThreadOps* ops = Ops();
  if (!ops) return nullptr;
  OsSemaphore* s = static_cast<OsSemaphore*>(OsObjectAlloc(sizeof(OsSemaphore)));
  if (!s) return nullptr;
  s->ops = ops;
  if (ops->semaphoreInit(&s->record, initial_count < 0 ? 0 : initial_count) != 0) {
    OsObjectFree(s);
    return nullptr;
  }
  return s;
}

int OsSemaphoreDestroy(OsSemaphore* semaphore) {
  if (!semaphore) return 0;
  semaphore->ops->semaphoreDestroy(&semaphore->record);
  OsObjectFree(semaphore);
  return 0;
}

int OsSemaphoreWait(OsSemaphore* s, int32_t ms) {
  if (!s) return 1;
  int rc = s->ops->semaphoreWait(&s->record, ms);
  if (rc == kHostWaitDone) return 0;
  if (rc == kHostWaitTimedOut)
    RecordTimeout();
  else
    SetError(kThreadExtensionId, kOsErrorWaitFailed, kErrorLevelRejected);
  return 1;
}

int OsSemaphorePost(OsSemaphore* s) {
  if (!s) return 1;
  return s->ops->semaphorePost(&s->record) == 0 ? 0 : 1;
}

int OsSemaphoreGetValue(OsSemaphore* s, int32_t* out_count) {
  if (!s || !out_count) return 1;
  *out_count = s->ops->semaphoreCount(&s->record);
  return 0;
}

TlsKey OsTlsKeyCreate() { return Ops() ? Ops()->tlsKeyCreate() : 0; }

void OsTlsKeyDelete(TlsKey key) {
  if (key == 0 || !Ops()) return;
  Ops()->tlsKeyDelete(key);
}

void* OsTlsGet(TlsKey key) {
  if (key == 0 || !Ops()) return nullptr;
  return Ops()->tlsGet(key);
}

void OsTlsSet(TlsKey key, void* value) {
  if (key == 0 || !Ops()) return;
  Ops()->tlsSet(key, value);
}

TlsKey TlsKeyCreate() { return OsTlsKeyCreate(); }
void TlsKeyDelete(TlsKey key) { OsTlsKeyDelete(key); }
void* TlsGet(TlsKey key) { return OsTlsGet(key); }
void TlsSet(TlsKey key, void* value) { OsTlsSet(key, value); }

enum : uint32_t { kStackPage = 4096, kStackAlign = 16 };

uint32_t OsThreadMinimumStack() { return Ops() ? Ops()->threadMinimumStack() : 0; }

int OsThreadPlanStack(uint32_t stack_size, void* stack, OsThreadStackPlan* plan) {
  plan->useDefault = 0;
  plan->base = nullptr;
  plan->size = 0;
  if (stack_size == 0) {
    plan->useDefault = 1;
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
  if (!start || !Ops()) return 0;
  OsThreadStackPlan plan;
  if (OsThreadPlanStack(stack_size, stack, &plan) != 0) return 0;
  uint32_t size = plan.useDefault ? 0 : plan.size;
  return static_cast<OsThreadId>(Ops()->threadCreate(start, argument, plan.base, size));
}

int OsThreadJoin(OsThreadId thread) { return Ops() && Ops()->threadJoin(thread) == 0 ? 0 : 1; }

void OsThreadExit() {
  // Without threads only the main thread exists: its end is the process's.
  if (!Ops()) HostExit(1);
  Ops()->threadExit();
  HostExit(1);  // a thread end that returned
}

OsThreadId OsThreadSelf() { return Ops() ? static_cast<OsThreadId>(Ops()->threadSelf()) : 0; }

int OsThreadEqual(OsThreadId a, OsThreadId b) { return a == b ? 1 : 0; }

int OsInit() { return 0; }
void OsTerm() {}
void OsThreadRelease(OsThreadId) {}
