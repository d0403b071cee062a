// Thread core for the application's main thread: its runtime state, its thread-local record
// with the stack-switch record, its fibre table and crash stack. Application threads arrive
// with the thread extension.
#include "thread/thread_core.h"

#include "bridge/app_lock.h"
#include "device/device_state.h"
#include "error_state.h"
#include "fibre/fibre.h"
#include "host/host.h"
#include "os/os_thread.h"
#include "thread/thread_local_record.h"

namespace {
ThreadRuntimeState* main_state;
ThreadLocalRecord* main_record;
ThreadHooks thread_hooks;
}  // namespace

void ThreadSetHooks(const ThreadHooks* hooks) { thread_hooks = hooks ? *hooks : ThreadHooks{}; }

int ThreadCoreInit() {
  main_state = ThreadRuntimeStateCreate();
  if (!main_state) return 1;
  main_record = ThreadLocalAttachMain();
  if (!main_record) {
    ThreadRuntimeStateDestroy();
    main_state = nullptr;
    return 1;
  }
  FibreTableCreate();
  HostThreadSignalStackCreate();
  // The lock stays disabled until a second application thread exists.
  if (AppLockCreate() != 0) return 1;
  return 0;
}

void ThreadCoreTerminate() {
  AppLockDestroy();
  ThreadLocalDetachMain();
  main_record = nullptr;
  main_state = nullptr;
  ThreadRuntimeStateDestroy();
}

void ThreadWaitForOthers() {}

void ThreadEndApplication() {
  if (thread_hooks.endApplication) thread_hooks.endApplication();
  HostExit(DeviceStateGet()->appExitCode);
}

int ThreadOthersExist() { return 0; }

void ThreadWakeAll() {
  if (!main_state || !main_state->waitSemaphore) return;
  if (main_record) main_record->wakePosted = 1;
  OsSemaphorePost(main_state->waitSemaphore);
}

int ThreadHasBookkeeping() { return ThreadLocalGet() != nullptr && main_state != nullptr ? 1 : 0; }

int ThreadCancelPending() { return 0; }

void ThreadClearWakePosted() {
  if (ThreadLocalRecord* r = ThreadLocalGet()) r->wakePosted = 0;
}
