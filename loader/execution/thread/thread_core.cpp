// Thread core for the application's main thread: its runtime state, fibre table and crash
// stack. Application threads arrive with the thread extension.
#include "thread/thread_core.h"

#include "error_state.h"
#include "fibre/fibre.h"
#include "host/host.h"
#include "memory/memory.h"
#include "os/os_thread.h"
#include "startup/loader_state.h"

namespace {
ThreadRuntimeState* main_state;
bool main_registered;
}  // namespace

int ThreadCoreInit() {
  main_state = ThreadRuntimeStateCreate();
  if (!main_state) return 1;
  FibreTableCreate();
  HostThreadSignalStackCreate();
  main_registered = true;
  return 0;
}

void ThreadCoreTerminate() {
  main_registered = false;
  main_state = nullptr;
  ThreadRuntimeStateDestroy();
}

void ThreadWaitForOthers() {}

void ThreadEndApplication() { AppUnwindToLoader(); }

int ThreadOthersExist() { return 0; }

void ThreadWakeAll() {
  if (main_state && main_state->WaitSemaphore) OsSemaphorePost(main_state->WaitSemaphore);
}

int ThreadHasBookkeeping() { return main_registered && ThreadRuntimeStateGet() == main_state ? 1 : 0; }

int ThreadCancelPending() { return 0; }

void ThreadClearWakePosted() {}
