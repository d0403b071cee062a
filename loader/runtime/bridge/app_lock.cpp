#include "bridge/app_lock.h"

#include "error_state.h"
#include "os/os_thread.h"
#include "thread/thread_local_record.h"

extern "C" {
volatile uint32_t gAppLockWord = 0;
uint8_t gAppLockEnabled = 0;
}

static OsSemaphore* gAppLockSemaphore;
static void (*gCancelExit)(uint32_t value);

static uint32_t LockExchange(uint32_t value) {
  return __atomic_exchange_n(&gAppLockWord, value, __ATOMIC_ACQ_REL);
}

int AppLockCreate() {
  if (gAppLockSemaphore == nullptr) gAppLockSemaphore = OsSemaphoreCreate(0);
  __atomic_store_n(&gAppLockWord, 0u, __ATOMIC_RELEASE);
  return gAppLockSemaphore ? 0 : 1;
}

void AppLockDestroy() {
  if (gAppLockSemaphore != nullptr) OsSemaphoreDestroy(gAppLockSemaphore);
  gAppLockSemaphore = nullptr;
  gAppLockEnabled = 0;
}

void AppLockSetEnabled(uint8_t enabled) { gAppLockEnabled = enabled ? 1 : 0; }

uint8_t AppLockEnabled() { return gAppLockEnabled; }

void AppLockWait() {
  if (gAppLockSemaphore != nullptr) OsSemaphoreWait(gAppLockSemaphore, kOsWaitForever);
}

extern "C" void AppLockPost() {
  if (gAppLockSemaphore != nullptr) OsSemaphorePost(gAppLockSemaphore);
}

extern "C" void AppLockAcquireContended() {
  // Marking the word 2 before sleeping makes the holder's release post; a spurious post
  // only costs one more round.
  while (LockExchange(2) != 0) AppLockWait();
}

void AppLockAcquireRaw() {
  if (LockExchange(1) != 0) AppLockAcquireContended();
}

extern "C" void AppLockReleaseRaw() {
  if (LockExchange(0) == 2) AppLockPost();
}

void AppLockAcquire() {
  if (gAppLockEnabled) AppLockAcquireRaw();
}

void AppLockRelease() {
  if (gAppLockEnabled) AppLockReleaseRaw();
}

void ApiSetCancelExit(void (*exitThread)(uint32_t value)) { gCancelExit = exitThread; }

static bool CancelDue(ThreadLocalRecord* local) {
  ThreadRecord* thread = local ? local->thread : nullptr;
  return thread != nullptr && thread->cancelRequested && !thread->cancelActed && gCancelExit;
}

static void RecordFunction(ThreadLocalRecord* local, void* function) {
  if (local != nullptr && local->runtime != nullptr)
    local->runtime->currentApiFunction = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
}

extern "C" uint32_t ApiEnterBegin(int lock, void* function) {
  ThreadLocalRecord* local = ThreadLocalGet();
  if (lock) {
    if (gAppLockEnabled && LockExchange(1) != 0) return kApiEnterContended;
    if (CancelDue(local)) return kApiEnterCancel;
  }
  RecordFunction(local, function);
  return 0;
}

extern "C" void ApiEnterFinish(uint32_t flags, void* function) {
  ThreadLocalRecord* local = ThreadLocalGet();
  if (flags & kApiEnterContended) AppLockAcquireContended();
  if (CancelDue(local)) {
    // The runtime function is not entered: the thread ends here.
    local->thread->cancelActed = 1;
    gCancelExit(0);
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

void CallbackEnter() { AppLockRelease(); }

void CallbackLeave() { AppLockAcquire(); }
