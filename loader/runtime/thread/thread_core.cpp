#include "thread/thread_core.h"

#include <stdarg.h>

#include "bridge/app_lock.h"
#include "bridge/stack_switch.h"
#include "callback/callback_registry.h"
#include "clib/strings.h"
#include "config/config.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "fibre/fibre.h"
#include "host/host.h"
#include "host/host_memory.h"
#include "host/host_traits.h"
#include "memory/memory.h"
#include "module_state.h"
#include "module_table.h"
#include "name_hash.h"

namespace {

constexpr uint32_t kThreadExtId = NameHash("n7qThread");
constexpr int32_t kDefaultStackSize = 0x8000;
// An extension entry's flag word: the fast bridge may serve it; entered without the lock.

// A lock or semaphore element's use word: live bit, doomed bit (destroy asked for while in
// use) and the number of entries using it right now. Entries 11, 12 and 15-17 run without
// the application lock, so a destroy only marks the element; the last user frees it.
constexpr uint32_t kUseLive = 0x80000000u;
constexpr uint32_t kUseDoomed = 0x40000000u;
constexpr uint32_t kUseCount = 0x3FFFFFFFu;

struct ThreadLockEntry {
  OsMutex* mutex;
  ThreadRecord* owner;  // read and written with atomics: the lock-free entries race on it
  uint32_t use;
};

struct SemaphoreEntry {
  OsSemaphore* semaphore;
  uint32_t use;
};

// One chunk of a handle pool. in use bytes and next are read without a lock by the lookups
// of the lock-free entries, so they are stored with release and loaded with acquire.
template <typename Element>
struct HandleChunk {
  uint8_t inUse[kHandleChunkSlots];
  Element elements[kHandleChunkSlots];
  int32_t rotatingStart;
  HandleChunk* next;
};

struct ThreadStartRecord {
  ThreadRecord* record;
  ThreadEntry entry;
  uintptr_t userData;
  int32_t stackSize;
  void* stack;
};

struct ThreadCoreState {
  HandleChunk<ThreadRecord> threads;
  HandleChunk<ThreadLockEntry> locks;
  HandleChunk<SemaphoreEntry> semaphores;
  uint8_t appLockEnabled;  // mirrored into the bridges' flag by AppLockSetEnabled
  uint8_t cancelOthersAtEnd;
  OsSemaphore* appLockSemaphore;  // owned by the application lock's own module
  OsMutex* poolMutex;
  OsSemaphore* threadFinished;
  OsThreadId mainThread;
  int32_t threadCount;  // atomic: changed under the pool mutex or the application lock
  TlsKey localRecordKey;
};

ThreadCoreState core;
uint8_t core_ready;
ThreadHooks thread_hooks;

// ---- small helpers ----------------------------------------------------------------------

void PoolLock() { OsMutexLock(core.poolMutex, kOsWaitForever); }
void PoolUnlock() { OsMutexUnlock(core.poolMutex); }

void Fail(int32_t code, int32_t level) { SetError(kThreadExtId, code, level); }

int32_t CountAdd(int32_t delta) { return __atomic_add_fetch(&core.threadCount, delta, __ATOMIC_ACQ_REL); }
int32_t CountGet() { return __atomic_load_n(&core.threadCount, __ATOMIC_ACQUIRE); }

// A host without threads runs no thread core: its one thread is the main thread.
bool OnMainThread() {
  if (!HostTraitsGet()->threads) return true;
  return core_ready && OsThreadEqual(OsThreadSelf(), core.mainThread);
}

// Application code of a thread runs on a fibre stack of its own only where fibres exist.
bool AppStacks() { return StackSwitchEnabled() && StackSwitchRunsOnFibre(); }

// ---- pools --------------------------------------------------------------------------------

template <typename Element>
uint8_t SlotInUse(HandleChunk<Element>* chunk, int slot) {
  return __atomic_load_n(&chunk->inUse[slot], __ATOMIC_ACQUIRE);
}

template <typename Element>
HandleChunk<Element>* NextChunk(HandleChunk<Element>* chunk) {
  return __atomic_load_n(&chunk->next, __ATOMIC_ACQUIRE);
}

// Allocate, under the pool mutex: the element is filled in by the caller before it sets the
// in-use byte (PoolPublish), so a lock-free lookup never sees it half made.
template <typename Element>
Element* PoolTake(HandleChunk<Element>* first, int32_t base, int32_t* id) {
  int32_t number = 0;
  HandleChunk<Element>* last = first;
  for (HandleChunk<Element>* chunk = first; chunk; chunk = NextChunk(chunk), ++number) {
    last = chunk;
    for (int i = 0; i < kHandleChunkSlots; ++i) {
      int slot = static_cast<int>((static_cast<uint32_t>(chunk->rotatingStart) + i) % kHandleChunkSlots);
      if (SlotInUse(chunk, slot)) continue;
      // The search start moves on by one per allocation, so a freed id is not reused at once.
      chunk->rotatingStart += 1;
      *id = base + kHandleChunkSlots * number + slot;
      return &chunk->elements[slot];
    }
  }
  auto* added = static_cast<HandleChunk<Element>*>(n7qMallocOS(sizeof(HandleChunk<Element>), 1));
  if (!added) return nullptr;
  MemZero(added, sizeof(*added));
  added->rotatingStart = 1;
  __atomic_store_n(&last->next, added, __ATOMIC_RELEASE);
  *id = base + kHandleChunkSlots * number;
  return &added->elements[0];
}

template <typename Element>
bool PoolFind(HandleChunk<Element>* first, const Element* element, HandleChunk<Element>** chunk_out, int* slot_out,
              int32_t* number_out) {
  int32_t number = 0;
  for (HandleChunk<Element>* chunk = first; chunk; chunk = NextChunk(chunk), ++number) {
    if (element >= chunk->elements && element < chunk->elements + kHandleChunkSlots) {
      *chunk_out = chunk;
      *slot_out = static_cast<int>(element - chunk->elements);
      *number_out = number;
      return true;
    }
  }
  return false;
}

template <typename Element>
void PoolPublish(HandleChunk<Element>* first, Element* element) {
  HandleChunk<Element>* chunk;
  int slot;
  int32_t number;
  if (PoolFind(first, element, &chunk, &slot, &number)) __atomic_store_n(&chunk->inUse[slot], 1, __ATOMIC_RELEASE);
}

// Zero-fills a released element. Lock and semaphore elements may still be looked at by a
// lock-free entry that found the slot just before: their words are cleared atomically (the
// chunk's memory stays, so such a look finds a dead use word and goes no further).
void ElementClear(ThreadRecord* r) { MemZero(r, sizeof(*r)); }
void ElementClear(ThreadLockEntry* e) {
  __atomic_store_n(&e->use, 0u, __ATOMIC_RELEASE);
  __atomic_store_n(&e->owner, static_cast<ThreadRecord*>(nullptr), __ATOMIC_RELAXED);
  __atomic_store_n(&e->mutex, static_cast<OsMutex*>(nullptr), __ATOMIC_RELAXED);
}
void ElementClear(SemaphoreEntry* e) {
  __atomic_store_n(&e->use, 0u, __ATOMIC_RELEASE);
  __atomic_store_n(&e->semaphore, static_cast<OsSemaphore*>(nullptr), __ATOMIC_RELAXED);
}

template <typename Element>
void PoolRelease(HandleChunk<Element>* first, Element* element) {
  HandleChunk<Element>* chunk;
  int slot;
  int32_t number;
  if (!PoolFind(first, element, &chunk, &slot, &number)) return;
  __atomic_store_n(&chunk->inUse[slot], 0, __ATOMIC_RELEASE);
  ElementClear(element);
}

// Gives back an element whose creation failed: the pool is as before, search start included.
template <typename Element>
void PoolUntake(HandleChunk<Element>* first, Element* element) {
  HandleChunk<Element>* chunk;
  int slot;
  int32_t number;
  if (!PoolFind(first, element, &chunk, &slot, &number)) return;
  PoolRelease(first, element);
  chunk->rotatingStart -= 1;
}

// Ids below the base, past the chain or naming a free slot name nothing. An id at or above
// the base is at most 2^31 - 1 - base past it, so the difference is taken without a wrap.
// order: how the in-use byte is read. A thread record is published by that byte (acquire); a
// lock's or semaphore's contents by its use word, which every entry reads with acquire
// before it uses them, so their byte is read relaxed (a barrier less under the emulator).
template <typename Element>
__attribute__((always_inline)) inline Element* PoolLookup(HandleChunk<Element>* first, int32_t base, int32_t id,
                                                         int order = __ATOMIC_ACQUIRE) {
  if (id < base) return nullptr;
  // 32 slots a chunk: a shift and a mask, no division.
  static_assert(kHandleChunkSlots == 32, "the shift below");
  uint32_t relative = static_cast<uint32_t>(id - base);
  HandleChunk<Element>* chunk = first;
  for (uint32_t n = relative >> 5; chunk && n > 0; --n) chunk = NextChunk(chunk);
  int slot = static_cast<int>(relative & 31);
  if (!chunk) return nullptr;
  uint8_t inUse = order == __ATOMIC_RELAXED ? __atomic_load_n(&chunk->inUse[slot], __ATOMIC_RELAXED)
                                            : SlotInUse(chunk, slot);
  return inUse ? &chunk->elements[slot] : nullptr;
}

template <typename Element>
int32_t PoolId(HandleChunk<Element>* first, int32_t base, const Element* element) {
  HandleChunk<Element>* chunk;
  int slot;
  int32_t number;
  if (!PoolFind(first, element, &chunk, &slot, &number)) return 0;
  return base + kHandleChunkSlots * number + slot;
}

// Later chunks before earlier ones, each chunk's slots in order; stops at the first
// non-zero answer and returns it.
template <typename Element, typename Visit>
int PoolForEachFrom(HandleChunk<Element>* chunk, Visit& visit) {
  if (!chunk) return 0;
  if (int r = PoolForEachFrom(NextChunk(chunk), visit)) return r;
  for (int i = 0; i < kHandleChunkSlots; ++i)
    if (SlotInUse(chunk, i))
      if (int r = visit(&chunk->elements[i])) return r;
  return 0;
}

template <typename Element>
void PoolFreeChunks(HandleChunk<Element>* first) {
  HandleChunk<Element>* chunk = first->next;
  while (chunk) {
    HandleChunk<Element>* next = chunk->next;
    HostMemoryFree(chunk);
    chunk = next;
  }
  first->next = nullptr;
}

// ---- use words of locks and semaphores ----------------------------------------------------

// Starts a use of the element named by id: NULL (and (1, 2) recorded) when there is none or
// its destroy has begun (unless doomed ones are allowed: the owner's release of a lock).
template <typename Element>
Element* UseBegin(HandleChunk<Element>* first, int32_t base, int32_t id, bool allowDoomed = false) {
  Element* e = core_ready ? PoolLookup(first, base, id, __ATOMIC_RELAXED) : nullptr;
  if (e) {
    // Most often the element is live and nobody else uses it: try that first.
    uint32_t use = kUseLive;
    for (;;) {
      if (__atomic_compare_exchange_n(&e->use, &use, use + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE)) break;
      if (!(use & kUseLive) || ((use & kUseDoomed) && !allowDoomed)) {
        e = nullptr;
        break;
      }
    }
  }
  if (!e) Fail(kThreadErrorNoSuchId, kErrorLevelFailed);
  return e;
}

void LockEntryFree(ThreadLockEntry* e) {
  PoolLock();
  OsMutexDestroy(e->mutex);
  PoolRelease(&core.locks, e);
  PoolUnlock();
}

int SemaphoreEntryFree(SemaphoreEntry* e) {
  PoolLock();
  int rc = OsSemaphoreDestroy(e->semaphore);
  if (rc == 0) PoolRelease(&core.semaphores, e);
  PoolUnlock();
  return rc;
}

// Ends a use; the last user of a doomed element frees it.
void LockUseEnd(ThreadLockEntry* e) {
  if (__atomic_sub_fetch(&e->use, 1, __ATOMIC_ACQ_REL) == (kUseLive | kUseDoomed)) LockEntryFree(e);
}

void SemaphoreUseEnd(SemaphoreEntry* e) {
  if (__atomic_sub_fetch(&e->use, 1, __ATOMIC_ACQ_REL) == (kUseLive | kUseDoomed)) SemaphoreEntryFree(e);
}

// Marks the element doomed; 1 when nobody uses it, so that the caller frees it now; -1 when
// there is no such element (or its destroy has begun).
template <typename Element>
int Doom(HandleChunk<Element>* first, int32_t base, int32_t id, Element** out) {
  Element* e = core_ready ? PoolLookup(first, base, id) : nullptr;
  if (!e) return -1;
  uint32_t use = __atomic_load_n(&e->use, __ATOMIC_ACQUIRE);
  for (;;) {
    if (!(use & kUseLive) || (use & kUseDoomed)) return -1;
    if (__atomic_compare_exchange_n(&e->use, &use, use | kUseDoomed, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      break;
  }
  *out = e;
  return (use & kUseCount) == 0 ? 1 : 0;
}

// ---- thread records -----------------------------------------------------------------------

ThreadRecord* LookupThread(int32_t id) {
  ThreadRecord* r = core_ready ? PoolLookup(&core.threads, kThreadIdBase, id) : nullptr;
  // A record that a joiner is waiting for belongs to that joiner.
  return r && !r->joining ? r : nullptr;
}

void ThreadRecordFree(ThreadRecord* record) {
  PoolLock();
  if (ThreadLocalRecord* local = record->localRecord) {
    if (local == ThreadLocalGet()) {
      ThreadLocalSet(nullptr);
      TlsSet(core.localRecordKey, nullptr);
    }
    HostMemoryFree(local);
    record->localRecord = nullptr;
  }
  OsThreadRelease(record->osThread);
  PoolRelease(&core.threads, record);
  PoolUnlock();
}

// Joins a thread at the OS level with the application lock released. The record is marked
// while the lock is down, so no second joiner, detach or reaper can use it meanwhile.
int ThreadJoinCore(ThreadRecord* record, uint32_t* out) {
  record->joining = 1;
  AppLockRelease();
  int rc = OsThreadJoin(record->osThread);
  AppLockAcquire();
  record->joining = 0;
  if (rc != 0) {
    Fail(kThreadErrorOsFailed, kErrorLevelRejected);
    return 1;
  }
  if (out) *out = record->exitValue;
  if (!record->detached) CountAdd(-1);
  ThreadRecordFree(record);
  return 0;
}

int ThreadRequestCancel(ThreadRecord* record) {
  if (record->cancelRequested) {
    Fail(kThreadErrorCancelTwice, kErrorLevelRejected);
    return 1;
  }
  if (record == ThreadCurrentRecord()) {
    Fail(kThreadErrorNoSuchId, kErrorLevelRejected);
    return 1;
  }
  record->cancelRequested = 1;
  n7qDeviceUnYield();
  return 0;
}

// 1 when it reaped the thread (a join that released the lock: the caller's walk starts
// again), else 0.
int ThreadDetachAndCancel(ThreadRecord* record) {
  if (record->joining) return 0;
  if (!record->detached) {
    if (record->finished) {
      ThreadJoinCore(record, nullptr);
      return 1;
    }
    record->detached = 1;
  }
  if (!record->cancelRequested) ThreadRequestCancel(record);
  return 0;
}

// Applies ThreadDetachAndCancel to every thread but the caller. The marks and requests come
// first, in one walk under the lock; only then are the finished joinable threads reaped, each
// join giving the lock up, the walk starting again after every one (the pool may have changed
// meanwhile). Reaping first would let threads not yet asked make new ones during every join,
// as fast as they are reaped.
void DetachAndCancelOthers() {
  ThreadRecord* self = ThreadCurrentRecord();
  auto mark = [self](ThreadRecord* r) {
    if (r == self || r->joining || (r->finished && !r->detached)) return 0;
    r->detached = 1;
    if (!r->cancelRequested) ThreadRequestCancel(r);
    return 0;
  };
  PoolForEachFrom(&core.threads, mark);
  auto reap = [self](ThreadRecord* r) { return r == self ? 0 : ThreadDetachAndCancel(r); };
  while (PoolForEachFrom(&core.threads, reap) != 0) {
  }
}

// Reaps finished detached threads (not the caller), starting again after each join.
void ReapFinishedDetached() {
  ThreadRecord* self = ThreadCurrentRecord();
  auto visit = [self](ThreadRecord* r) {
    if (r == self || r->joining || !r->detached || !r->finished) return 0;
    ThreadJoinCore(r, nullptr);
    return 1;
  };
  while (PoolForEachFrom(&core.threads, visit) != 0) {
  }
}

// ---- attach and detach --------------------------------------------------------------------

int ThreadAttach() {
  auto* local = static_cast<ThreadLocalRecord*>(n7qMallocOS(sizeof(ThreadLocalRecord), 1));
  if (!local) return 1;
  MemZero(local, sizeof(*local));
  TlsSet(core.localRecordKey, local);
  ThreadLocalSet(local);
  OsThreadId self = OsThreadSelf();
  PoolLock();
  auto find = [self, local](ThreadRecord* r) {
    if (!OsThreadEqual(r->osThread, self) || r->finished) return 0;
    r->localRecord = local;
    local->thread = r;
    return 1;
  };
  PoolForEachFrom(&core.threads, find);
  PoolUnlock();
  FibreTableCreate();
  StackSwitchRecordCreate();
  ThreadRuntimeState* runtime = ThreadRuntimeStateGet();
  if (!runtime) runtime = ThreadRuntimeStateCreate();
  PoolLock();
  local->runtime = runtime;
  PoolUnlock();
  if (ModuleIsStarted(kModMemory)) MemoryThreadAttach();
  return 0;
}

void ThreadDetachRuntime() {
  if (ModuleIsStarted(kModMemory)) MemoryThreadDetach();
  StackSwitchRecordFree();
  FibreTableDestroy();
  // A waker reads the runtime pointer under the pool mutex: it is gone before the state is.
  if (ThreadLocalRecord* local = ThreadLocalGet()) {
    PoolLock();
    local->runtime = nullptr;
    PoolUnlock();
  }
  ThreadRuntimeStateDestroy();
}

void* ThreadTrampoline(void* argument) {
  auto* start = static_cast<ThreadStartRecord*>(argument);
  AppLockAcquire();
  ThreadAttach();
  ErrorRecordingEnable();
  HostTraitsGet()->threads->signalStackCreate();
  ThreadEntry entry = start->entry;
  uintptr_t userData = start->userData;
  int32_t stackSize = start->stackSize;
  void* stack = start->stack;
  HostMemoryFree(start);
  AppLockRelease();
  if (AppStacks()) {
    // The end bookkeeping (exit callback, ThreadFinishFibre) runs through the stack
    // switching's thread hooks when the entry returns or its fibre exits.
    StackSwitchRunOnAppStack(reinterpret_cast<StackSwitchEntry>(reinterpret_cast<void (*)()>(entry)), reinterpret_cast<void*>(userData), stackSize,
                             stack);
    // No application stack could be made (out of memory): the entry never ran, and the
    // thread still has to finish, or the end-of-run wait would wait for it for ever.
    ThreadRecord* r = ThreadCurrentRecord();
    if (r && !r->finished) ThreadFinish(0);
  } else {
    int result = entry(userData);
    ThreadFinish(static_cast<uint32_t>(result));
  }
  return nullptr;
}

int RegisterMain() {
  int32_t id = 0;
  ThreadRecord* r = PoolTake(&core.threads, kThreadIdBase, &id);
  if (!r) return 1;
  MemZero(r, sizeof(*r));
  r->detached = 1;
  r->osThread = OsThreadSelf();
  PoolPublish(&core.threads, r);
  core.mainThread = r->osThread;
  if (ThreadAttach() != 0) return 1;
  // main() armed one alternate signal stack already: the thread keeps one, not two.
  HostTraitsGet()->threads->signalStackFree();
  HostTraitsGet()->threads->signalStackCreate();
  return 0;
}

[[noreturn]] void EndCaller(uint32_t value, bool keepCancelOthers) {
  AppLockRelease();
  if (OnMainThread()) {
    if (!keepCancelOthers) core.cancelOthersAtEnd = 0;
    if (thread_hooks.unwindToLoader) thread_hooks.unwindToLoader();
    HostExit(DeviceStateGet()->appExitCode);
  }
  if (AppStacks()) {
    // Control returns into StackSwitchRunOnAppStack, whose end bookkeeping stores value.
    ThreadRunExitCallbackLocked();
    FibreExit(nullptr, value);
  }
  ThreadFinish(value);
  OsThreadExit();
  for (;;) {
  }
}

void WakeLocked(ThreadRecord* record);

// Set by a thread the loader did not make that faulted in application code: the main thread
// ends the application at its next runtime call, as the faulting thread could not.
int foreign_crash_end;

void ExitFromCancel(uint32_t value) {
  if (OnMainThread() && __atomic_exchange_n(&foreign_crash_end, 0, __ATOMIC_ACQ_REL))
    ThreadEndApplication(DeviceStateGet()->appExitCode);
  EndCaller(value, false);
}

// The fault's end on a thread the loader did not make. It takes no lock (an application thread
// holding the application lock may wait for a lock of this thread's, the sound output's), asks
// the main thread to end the application and leaves the application's code for good.
[[noreturn]] void EndFromForeignThread(void (*leave)()) {
  __atomic_store_n(&foreign_crash_end, 1, __ATOMIC_RELEASE);
  PoolLock();
  auto askMain = [](ThreadRecord* r) {
    if (!OsThreadEqual(r->osThread, core.mainThread) || r->finished) return 0;
    r->cancelRequested = 1;
    WakeLocked(r);
    return 1;
  };
  PoolForEachFrom(&core.threads, askMain);
  PoolUnlock();
  n7qDeviceUnYield();
  leave();
  for (;;) {
  }
}

int IsMainHook() { return OnMainThread() ? 1 : 0; }
void FinishFibreHook(int result) { ThreadFinishFibre(static_cast<uint32_t>(result)); }

const StackSwitchThreadHooks kSwitchHooks = {
    .isMainThread = IsMainHook,
    .runExitCallback = ThreadRunExitCallback,
    .finishFibre = FinishFibreHook,
};

}  // namespace

void ThreadSetHooks(const ThreadHooks* hooks) { thread_hooks = hooks ? *hooks : ThreadHooks{}; }

// ---- module row -----------------------------------------------------------------------------

int ThreadCoreInit() {
  ModuleStateSet(kStateBlockThreadCore, &core, sizeof(core));
  core.poolMutex = OsMutexCreate();
  if (!core.poolMutex) return 1;
  core.threadCount = 1;
  core.cancelOthersAtEnd = 1;
  if (int rc = OsInit()) return rc;
  core.threadFinished = OsSemaphoreCreate(0);
  core.localRecordKey = TlsKeyCreate();
  if (!core.threadFinished || !core.localRecordKey) return 1;
  core_ready = 1;
  if (RegisterMain() != 0) return 1;
  if (AppLockCreate() != 0) return 1;
  ApiSetCancelExit(ExitFromCancel);
  StackSwitchSetThreadHooks(&kSwitchHooks);
  return 0;
}

void ThreadCoreTerminate() {
  if (core_ready && core.mainThread) {
    if (ThreadRecord* main = ThreadCurrentRecord()) {
      ThreadFinish(0);
      ThreadRecordFree(main);
      // The time between runs keeps the main thread's alternate signal stack.
      HostTraitsGet()->threads->signalStackCreate();
    }
  }
  ApiSetCancelExit(nullptr);
  StackSwitchSetThreadHooks(nullptr);
  auto destroyLock = [](ThreadLockEntry* e) {
    OsMutexDestroy(e->mutex);
    return 0;
  };
  auto destroySemaphore = [](SemaphoreEntry* e) {
    OsSemaphoreDestroy(e->semaphore);
    return 0;
  };
  PoolForEachFrom(&core.locks, destroyLock);
  PoolForEachFrom(&core.semaphores, destroySemaphore);
  PoolFreeChunks(&core.threads);
  PoolFreeChunks(&core.locks);
  PoolFreeChunks(&core.semaphores);
  OsTerm();
  core_ready = 0;
  if (core.poolMutex) OsMutexDestroy(core.poolMutex);
  if (core.threadFinished) OsSemaphoreDestroy(core.threadFinished);
  AppLockDestroy();
  if (core.localRecordKey) TlsKeyDelete(core.localRecordKey);
  ModuleStateClear(kStateBlockThreadCore, &core, sizeof(core));
}

// ---- loader-internal operations ---------------------------------------------------------

ThreadRecord* ThreadCurrentRecord() {
  if (!core_ready) return nullptr;
  ThreadLocalRecord* local = ThreadLocalGet();
  return local ? local->thread : nullptr;
}

OsThreadId ThreadMainId() { return core_ready ? core.mainThread : 0; }

int ThreadHasOthers() { return core_ready && CountGet() > 1 ? 1 : 0; }

int ThreadHasBookkeeping() {
  ThreadLocalRecord* local = ThreadLocalGet();
  return local && local->runtime ? 1 : 0;
}

int ThreadCancelPending() {
  ThreadRecord* r = ThreadCurrentRecord();
  return r && r->cancelRequested ? 1 : 0;
}

int ThreadIdState(int32_t id) {
  ThreadRecord* r = core_ready ? PoolLookup(&core.threads, kThreadIdBase, id) : nullptr;
  if (!r) return -1;
  return (r->finished ? kThreadStateFinished : 0) | (r->joining ? kThreadStateJoinWaiting : 0);
}

void ThreadClearWakePosted() {
  if (ThreadLocalRecord* local = ThreadLocalGet()) __atomic_store_n(&local->wakePosted, 0, __ATOMIC_RELEASE);
}

namespace {
// Under the pool mutex.
void WakeLocked(ThreadRecord* record) {
  ThreadLocalRecord* local = record->localRecord;
  ThreadRuntimeState* runtime = local ? local->runtime : nullptr;
  if (!runtime) return;
  if (__atomic_exchange_n(&local->wakePosted, 1, __ATOMIC_ACQ_REL) == 0 && runtime->waitSemaphore)
    OsSemaphorePost(runtime->waitSemaphore);
  if (__atomic_load_n(&runtime->yieldUntilEventNesting, __ATOMIC_RELAXED))
    __atomic_store_n(&runtime->yieldInterrupt, 1, __ATOMIC_RELAXED);
}
}  // namespace

void ThreadWake(ThreadRecord* record) {
  if (!core_ready || !record) return;
  PoolLock();
  WakeLocked(record);
  PoolUnlock();
}

void ThreadWakeAll() {
  if (!core_ready) return;
  PoolLock();
  auto wake = [](ThreadRecord* r) {
    WakeLocked(r);
    return 0;
  };
  PoolForEachFrom(&core.threads, wake);
  PoolUnlock();
}

void ThreadRunExitCallback() {
  ThreadRecord* r = ThreadCurrentRecord();
  if (!r || !r->exitCallback) return;
  void (*callback)() = r->exitCallback;
  r->exitCallback = nullptr;
  reinterpret_cast<void(N7Q_APPCALL*)()>(callback)();
}

void ThreadRunExitCallbackLocked() {
  ThreadRecord* r = ThreadCurrentRecord();
  if (!r || !r->exitCallback) return;
  AppLockAcquire();
  void (*callback)() = r->exitCallback;
  r->exitCallback = nullptr;
  CallbackInvoke(reinterpret_cast<AppFunction>(callback), 0, 0, 0, 0);
  AppLockRelease();
}

void ThreadFinish(uint32_t value) {
  ThreadRecord* r = ThreadCurrentRecord();
  if (!r) return;
  ThreadRunExitCallbackLocked();
  AppLockAcquire();
  ThreadDetachRuntime();
  HostTraitsGet()->threads->signalStackFree();
  r->exitValue = value;
  r->finished = 1;
  if (r->detached) CountAdd(-1);
  OsSemaphorePost(core.threadFinished);
  AppLockRelease();
}

void ThreadFinishFibre(uint32_t value) { ThreadFinish(value); }

void ThreadEndApplication(uint32_t value) {
  if (core_ready) DetachAndCancelOthers();
  EndCaller(value, true);
}

void ThreadEndApplicationCrashed() {
  const HostThreadOps* threads = HostTraitsGet()->threads;
  if (core_ready && threads && threads->foreignThreadLeave && !ThreadCurrentRecord())
    EndFromForeignThread(threads->foreignThreadLeave);
  // A fault in application code (a callback included) came without the lock, one inside a
  // runtime function with it, whichever bridge led there.
  if (!AppLockHeldByCaller()) AppLockAcquire();
  StackSwitchEnterFromFault();
  ThreadEndApplication(DeviceStateGet()->appExitCode);
}

void ThreadWaitForOthers() {
  if (!core_ready) return;
  if (core.cancelOthersAtEnd) {
    AppLockAcquire();
    DetachAndCancelOthers();
    AppLockRelease();
  }
  ThreadRecord* self = ThreadCurrentRecord();
  // When only the caller is left unfinished, the finished joinable threads are joined.
  auto reapStep = [self]() {
    int unfinished = 0;
    auto count = [self, &unfinished](ThreadRecord* r) {
      if (r != self && !r->finished) ++unfinished;
      return 0;
    };
    PoolForEachFrom(&core.threads, count);
    if (unfinished == 0) DetachAndCancelOthers();
  };
  AppLockAcquire();
  while (CountGet() > 1) {
    int32_t pending = 0;
    while (OsSemaphoreGetValue(core.threadFinished, &pending) == 0 && pending > 0)
      OsSemaphoreWait(core.threadFinished, kOsTryOnce);
    reapStep();
    if (CountGet() <= 1) break;
    AppLockRelease();
    OsSemaphoreWait(core.threadFinished, kOsWaitForever);
    AppLockAcquire();
    reapStep();
  }
  ReapFinishedDetached();
  AppLockRelease();
}

uint64_t CallWithArgs(const void* function, int count, ...) {
  typedef uintptr_t W;
  typedef uint64_t (*F)(W, W, W, W, W, W, W, W, W, W, W, W);
  W a[12] = {};
  va_list list;
  va_start(list, count);
  for (int i = 0; i < count && i < 12; ++i) a[i] = va_arg(list, W);
  va_end(list);
  // Extra zero words are harmless to a function that takes fewer: the caller cleans up.
  return reinterpret_cast<F>(const_cast<void*>(function))(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                                          a[10], a[11]);
}

// ---- the extension ------------------------------------------------------------------------

int ThreadExtInit() {
  if (!core_ready || !ModuleIsStarted(kModThreadCore)) return 1;
  if (ConfigGetBoolDefault("DisableThreads", 0)) return 1;
  return 0;
}

void ThreadExtTerminate() {}

N7Q_APPCALL int ThreadExtReserved() { return 0; }

N7Q_APPCALL int32_t ThreadGetError() { return GetError(kThreadExtId); }

N7Q_APPCALL int32_t ThreadGetCount() { return core_ready ? CountGet() : 0; }

N7Q_APPCALL int32_t ThreadCreate(ThreadEntry entry, uintptr_t userData, void (*exitCallback)(), int32_t stackSize,
                                 void* stack) {
  if (!core_ready || !entry) return 0;
  ReapFinishedDetached();
  // The reaping gave the lock up: a cancellation may have come meanwhile. A thread that is
  // ending makes no new ones, or a thread made after the end-of-run walk would never be
  // asked to cancel and the run would never end.
  if (ThreadCancelPending()) return 0;
  PoolLock();
  CountAdd(1);
  if (!core.appLockEnabled) {
    // From now on every application thread holds the lock inside the loader; the creator is
    // inside the loader already, and its bridge gives the lock back on return.
    core.appLockEnabled = 1;
    AppLockSetEnabled(1);
    AppLockAcquire();
  }
  if (stackSize == 0) stackSize = ConfigGetIntDefault("StackSize", kDefaultStackSize);
  int32_t id = 0;
  ThreadRecord* r = PoolTake(&core.threads, kThreadIdBase, &id);
  auto* start = r ? static_cast<ThreadStartRecord*>(n7qMallocOS(sizeof(ThreadStartRecord), 1)) : nullptr;
  OsThreadId os = 0;
  if (start) {
    MemZero(r, sizeof(*r));
    r->exitCallback = exitCallback;
    PoolPublish(&core.threads, r);
    *start = ThreadStartRecord{r, entry, userData, stackSize, stack};
    bool appStack = AppStacks();
    os = OsThreadCreate(ThreadTrampoline, start, appStack ? 0 : static_cast<uint32_t>(stackSize),
                        appStack ? nullptr : stack);
  }
  if (os) {
    r->osThread = os;
  } else {
    if (r) PoolUntake(&core.threads, r);
    if (start) HostMemoryFree(start);
    CountAdd(-1);
    id = 0;
  }
  PoolUnlock();
  return id;
}

N7Q_APPCALL int32_t ThreadGetCurrent() {
  ThreadRecord* r = ThreadCurrentRecord();
  return r ? PoolId(&core.threads, kThreadIdBase, r) : 0;
}

N7Q_APPCALL void ThreadExit(uint32_t value) {
  if (!ThreadCurrentRecord()) {
    // Not a thread of the core (or the core has stopped): nothing of it can be ended.
    AppLockRelease();
    OsThreadExit();
  }
  EndCaller(value, false);
}

N7Q_APPCALL int ThreadDetach(int32_t id) {
  ThreadRecord* r = LookupThread(id);
  if (!r) {
    Fail(kThreadErrorNoSuchId, kErrorLevelFailed);
    return 1;
  }
  if (r->detached) {
    Fail(kThreadErrorNoSuchId, kErrorLevelRejected);
    return 1;
  }
  if (r->finished) {
    ThreadJoinCore(r, nullptr);
    return 0;
  }
  r->detached = 1;
  return 0;
}

N7Q_APPCALL int ThreadJoin(int32_t id, uint32_t* exitValue) {
  ThreadRecord* r = LookupThread(id);
  if (!r) {
    Fail(kThreadErrorNoSuchId, kErrorLevelFailed);
    return 1;
  }
  if (r->detached) {
    Fail(kThreadErrorNoSuchId, kErrorLevelRejected);
    return 1;
  }
  return ThreadJoinCore(r, exitValue);
}

N7Q_APPCALL int ThreadCancel(int32_t id) {
  ThreadRecord* r = LookupThread(id);
  if (!r) {
    Fail(kThreadErrorNoSuchId, kErrorLevelFailed);
    return 1;
  }
  return ThreadRequestCancel(r);
}

// Files a new lock or semaphore under a fresh id of its pool, made whole (fill) before any
// lock-free entry can find it; 0 when the pool has no room.
template <typename Element, typename Fill>
int32_t PoolFile(HandleChunk<Element>* first, int32_t base, Fill fill) {
  PoolLock();
  int32_t id = 0;
  Element* e = PoolTake(first, base, &id);
  if (e) {
    fill(e);
    __atomic_store_n(&e->use, kUseLive, __ATOMIC_RELEASE);
    PoolPublish(first, e);
  }
  PoolUnlock();
  return e ? id : 0;
}

N7Q_APPCALL int32_t ThreadLockCreate() {
  if (!core_ready) return 0;
  OsMutex* m = OsMutexCreate();
  if (!m) return 0;
  int32_t id = PoolFile(&core.locks, kLockIdBase, [m](ThreadLockEntry* e) {
    e->mutex = m;
    e->owner = nullptr;
  });
  if (!id) OsMutexDestroy(m);
  return id;
}

N7Q_APPCALL int ThreadLockDestroy(int32_t id) {
  ThreadLockEntry* e = nullptr;
  int now = Doom(&core.locks, kLockIdBase, id, &e);
  if (now < 0) {
    Fail(kThreadErrorNoSuchId, kErrorLevelFailed);
    return 1;
  }
  if (now) LockEntryFree(e);
  return 0;
}

// A held lock counts as one use until its release, so that a destroy while it is held (or
// waited for) frees the mutex only once it is unlocked and nobody waits any more.
N7Q_APPCALL int ThreadLockAcquire(int32_t id, int32_t ms) {
  ThreadLockEntry* e = UseBegin(&core.locks, kLockIdBase, id);
  if (!e) return 1;
  ThreadRecord* self = ThreadCurrentRecord();
  int rc = 1;
  // A thread the core does not know has no identity to own a lock by: refused, as its
  // release is.
  if (!self || __atomic_load_n(&e->owner, __ATOMIC_RELAXED) == self) {
    Fail(kThreadErrorLockOwner, kErrorLevelRejected);
  } else {
    rc = OsMutexLock(e->mutex, ms);
    if (rc == 0) {
      __atomic_store_n(&e->owner, self, __ATOMIC_RELAXED);
      return 0;
    }
  }
  LockUseEnd(e);
  return rc;
}

// The owner's held use keeps the mutex alive, so a release needs no use of its own: the
// element's memory is a chunk slot, which stays while the module runs.
N7Q_APPCALL int ThreadLockRelease(int32_t id) {
  // The caller's own acquire ordered the element's contents for it (a thread that does not
  // own the lock is refused whatever it reads).
  ThreadLockEntry* e = core_ready ? PoolLookup(&core.locks, kLockIdBase, id, __ATOMIC_RELAXED) : nullptr;
  uint32_t use = e ? __atomic_load_n(&e->use, __ATOMIC_RELAXED) : 0;
  ThreadRecord* self = ThreadCurrentRecord();
  ThreadRecord* owner = (use & kUseLive) ? __atomic_load_n(&e->owner, __ATOMIC_RELAXED) : nullptr;
  // A destroyed lock is gone for everybody but the thread still holding it.
  if (!(use & kUseLive) || ((use & kUseDoomed) && (!self || owner != self))) {
    Fail(kThreadErrorNoSuchId, kErrorLevelFailed);
    return 1;
  }
  if (!self || owner != self) {
    Fail(kThreadErrorLockOwner, kErrorLevelRejected);
    return 1;
  }
  __atomic_store_n(&e->owner, static_cast<ThreadRecord*>(nullptr), __ATOMIC_RELAXED);
  int rc = OsMutexUnlock(e->mutex);
  if (rc != 0) {
    __atomic_store_n(&e->owner, self, __ATOMIC_RELAXED);
    return rc;
  }
  LockUseEnd(e);  // the use the acquire kept
  return 0;
}

N7Q_APPCALL int32_t ThreadSemCreate(int32_t initialCount) {
  // The OS semaphore's count is never negative.
  if (!core_ready || initialCount < 0) return 0;
  OsSemaphore* s = OsSemaphoreCreate(initialCount);
  if (!s) return 0;
  int32_t id = PoolFile(&core.semaphores, kSemaphoreIdBase, [s](SemaphoreEntry* e) { e->semaphore = s; });
  if (!id) OsSemaphoreDestroy(s);
  return id;
}

N7Q_APPCALL int ThreadSemDestroy(int32_t id) {
  SemaphoreEntry* e = nullptr;
  int now = Doom(&core.semaphores, kSemaphoreIdBase, id, &e);
  if (now < 0) {
    Fail(kThreadErrorNoSuchId, kErrorLevelFailed);
    return 1;
  }
  if (now && SemaphoreEntryFree(e) != 0) {
    // The semaphore stays as it was and may be destroyed again.
    __atomic_and_fetch(&e->use, ~kUseDoomed, __ATOMIC_ACQ_REL);
    Fail(kThreadErrorOsFailed, kErrorLevelRejected);
    return 1;
  }
  return 0;
}

N7Q_APPCALL int ThreadSemWait(int32_t id, int32_t ms) {
  SemaphoreEntry* e = UseBegin(&core.semaphores, kSemaphoreIdBase, id);
  if (!e) return 1;
  int rc = OsSemaphoreWait(e->semaphore, ms);
  SemaphoreUseEnd(e);
  return rc;
}

N7Q_APPCALL int ThreadSemPost(int32_t id) {
  SemaphoreEntry* e = UseBegin(&core.semaphores, kSemaphoreIdBase, id);
  if (!e) return 1;
  int rc = OsSemaphorePost(e->semaphore);
  SemaphoreUseEnd(e);
  if (rc != 0) {
    Fail(kThreadErrorOsFailed, kErrorLevelRejected);
    return 1;
  }
  return 0;
}

N7Q_APPCALL int ThreadSemGetValue(int32_t id, int32_t* count) {
  SemaphoreEntry* e = UseBegin(&core.semaphores, kSemaphoreIdBase, id);
  if (!e) return 1;
  int32_t value = 0;
  OsSemaphoreGetValue(e->semaphore, &value);
  SemaphoreUseEnd(e);
  if (count) *count = value;
  return 0;
}

// The table, in the extension's entry order, with the flag word of each entry.
#define N7Q_THREAD_EXT_ENTRIES(X)                                          \
  X(ThreadExtReserved, 0) X(ThreadGetError, 0) X(ThreadGetCount, kExtFlagNoLock) \
  X(ThreadCreate, 0) X(ThreadGetCurrent, kExtFlagNoLock | kExtFlagFast) X(ThreadExit, 0) \
  X(ThreadDetach, 0) X(ThreadJoin, 0) X(ThreadCancel, 0) X(ThreadLockCreate, 0) \
  X(ThreadLockDestroy, 0) X(ThreadLockAcquire, kExtFlagNoLock | kExtFlagFast)  \
  X(ThreadLockRelease, kExtFlagNoLock | kExtFlagFast) X(ThreadSemCreate, 0)     \
  X(ThreadSemDestroy, 0) X(ThreadSemWait, kExtFlagNoLock) X(ThreadSemPost, kExtFlagNoLock) \
  X(ThreadSemGetValue, kExtFlagNoLock)

N7Q_EXT_TABLE(kThreadExtTable, N7Q_THREAD_EXT_ENTRIES);
static_assert(sizeof(kThreadExtTable) / sizeof(kThreadExtTable[0]) == kThreadExtEntryCount, "18 entries");
