/*
 * Serialises threads through one atomically exchanged word, with a semaphore used only under
 * contention. Entry tries the word once; if it is taken, or a cancellation is due, flags pass to a
 * finishing step that may sleep or end the thread. Leaving frees the word and clears the recorded
 * function. Without the semaphore a contended thread does not sleep but spins.
 */
#include "bridge/app_lock.h"

#include "arch_cpu.h"
#include "error_state.h"
#include "os/os_thread.h"
#include "thread/thread_local_record.h"

extern "C" {
volatile uint32_t gAppLockWord = 0;
uint8_t gAppLockEnabled = 0;
}

namespace {
OsSemaphore* app_lock_semaphore;
void (*cancel_exit)(uint32_t value);
// The calling thread holds the lock (1) or not (0).
thread_local uint8_t lock_held;
}  // namespace

// Computed before main, so before any bridge can run.
extern "C" {
uint32_t gAppLockHeldTlsOffset = ArchThreadPointerOffset(&lock_held);
}

int AppLockHeldByCaller() { return lock_held; }

static uint32_t LockExchange(uint32_t value) {
  return __atomic_exchange_n(&gAppLockWord, value, __ATOMIC_ACQ_REL);
}

int AppLockCreate() {
  if (app_lock_semaphore == nullptr) app_lock_semaphore = OsSemaphoreCreate(0);
  __atomic_store_n(&gAppLockWord, 0u, __ATOMIC_RELEASE);
  lock_held = 0;
  return app_lock_semaphore ? 0 : 1;
}

void AppLockDestroy() {
  if (app_lock_semaphore != nullptr) OsSemaphoreDestroy(app_lock_semaphore);
  app_lock_semaphore = nullptr;
  gAppLockEnabled = 0;
  lock_held = 0;
}

void AppLockSetEnabled(uint8_t enabled) { gAppLockEnabled = enabled ? 1 : 0; }

uint8_t AppLockEnabled() { return gAppLockEnabled; }

void AppLockWait() {
  if (app_lock_semaphore != nullptr) OsSemaphoreWait(app_lock_semaphore, kOsWaitForever);
}

extern "C" void AppLockPost() {
  if (app_lock_semaphore != nullptr) OsSemaphorePost(app_lock_semaphore);
}

extern "C" void AppLockAcquireContended() {
  // Marking the word 2 before sleeping makes the holder's release post; a spurious post
  // only costs one more round.
  while (LockExchange(2) != 0) AppLockWait();
  lock_held = 1;
}

void AppLockAcquireRaw() {
  // A failed exchange may overwrite a sleeper's 2 with 1; the contended path writes 2 again, so a
  // later release still posts.
  if (LockExchange(1) != 0) AppLockAcquireContended();
  lock_held = 1;
}

extern "C" void AppLockReleaseRaw() {
  // Cleared while the word is still taken, so the flag cannot claim a lock already given up.
  lock_held = 0;
  if (LockExchange(0) == 2) AppLockPost();
}

void AppLockAcquire() {
  if (gAppLockEnabled) AppLockAcquireRaw();
}

void AppLockRelease() {
  if (gAppLockEnabled) AppLockReleaseRaw();
}

void ApiSetCancelExit(void (*exitThread)(uint32_t value)) { cancel_exit = exitThread; }

static bool CancelDue(ThreadLocalRecord* local) {
  ThreadRecord* thread = local ? local->thread : nullptr;
  return thread != nullptr && thread->cancelRequested && !thread->cancelActed && cancel_exit;
}

static void RecordFunction(ThreadLocalRecord* local, void* function) {
  if (local != nullptr && local->runtime != nullptr)
    local->runtime->currentApiFunction = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
}

extern "C" uint32_t ApiEnterBegin(int lock, void* function) {
  ThreadLocalRecord* local = ThreadLocalGet();
  if (lock) {
    if (gAppLockEnabled) {
      // The lock is not held on this return, and ApiEnterFinish must follow to take it.
      if (LockExchange(1) != 0) return kApiEnterContended;
      lock_held = 1;
    }
    // Here the lock, if enabled, stays held into ApiEnterFinish, which does not take it again
    // without the contended flag.
    if (CancelDue(local)) return kApiEnterCancel;
  }
  RecordFunction(local, function);
  return 0;
}

extern "C" void ApiEnterFinish(uint32_t flags, void* function) {
  ThreadLocalRecord* local = ThreadLocalGet();
  if (flags & kApiEnterContended) AppLockAcquireContended();
  // A contended entry left ApiEnterBegin before its cancel test, so the test happens here.
  if (CancelDue(local)) {
    // The runtime function is not entered: the thread ends here.
    local->thread->cancelActed = 1;
    // With cancelActed already set, runtime calls made while the thread ends do not start a second
    // exit.
    cancel_exit(0);
  }
  RecordFunction(local, function);
}

extern "C" void ApiEnter(int lock, void* function) {
  uint32_t flags = ApiEnterBegin(lock, function);
  if (flags) ApiEnterFinish(flags, function);
}

extern "C" void ApiLeave(int lock) {
  if (lock) AppLockRelease();
  ThreadLocalRecord* local = ThreadLocalGet();
  if (local != nullptr && local->runtime != nullptr) local->runtime->currentApiFunction = 0;
}

// Inverted on purpose: application code runs without the lock, so other threads can enter the
// loader meanwhile.
void CallbackEnter() { AppLockRelease(); }

void CallbackLeave() { AppLockAcquire(); }
