// The thread core in a native build under ThreadSanitizer (the 32-bit test build has none):
// the real core, application lock, OS layer and POSIX thread roles, with stand-ins below for
// the rest of the loader. The call gate and the bridges are stood in for by plain calls with
// the lock given up around them (CallbackInvoke) and by ApiEnter / ApiLeave around locked
// entries (the scenarios' Locked); application stacks are off, as where there are no fibres.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "bridge/app_lock.h"
#include "bridge/stack_switch.h"
#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "fibre/fibre.h"
#include "host/host.h"
#include "host/host_memory.h"
#include "host/host_traits.h"
#include "posix_thread.h"
#include "memory/memory.h"
#include "module_state.h"
#include "module_table.h"
#include "thread_stress_scenarios.h"

// ---- stand-ins ------------------------------------------------------------------------------

namespace {
thread_local ThreadRuntimeState* runtime_state;
DeviceState device_state;
}  // namespace

ThreadRuntimeState* ThreadRuntimeStateGet() { return runtime_state; }
ThreadRuntimeState* ThreadRuntimeStateCreate() {
  runtime_state = static_cast<ThreadRuntimeState*>(calloc(1, sizeof(ThreadRuntimeState)));
  runtime_state->waitSemaphore = OsSemaphoreCreate(0);
  return runtime_state;
}
void ThreadRuntimeStateDestroy() {
  if (!runtime_state) return;
  OsSemaphoreDestroy(runtime_state->waitSemaphore);
  free(runtime_state);
  runtime_state = nullptr;
}
// Errors go nowhere here: the scenarios check results, not error codes.
int SetError(uint32_t, int32_t, int32_t) { return 0; }
int32_t GetError(uint32_t) { return 0; }
void ErrorRecordingEnable() {}
void* n7qMallocOS(uint32_t size, int) { return calloc(1, size); }
void HostMemoryFree(void* block) { free(block); }
void MemZero(void* dst, uint32_t n) { memset(dst, 0, n); }
void MemoryThreadAttach() {}
void MemoryThreadDetach() {}
int ConfigGetIntDefault(const char*, int32_t fallback) { return fallback; }
int ConfigGetBoolDefault(const char*, int32_t fallback) { return fallback; }
DeviceState* DeviceStateGet() { return &device_state; }
// A host with threads, as loader_linux is.
const HostTraits* HostTraitsGet() {
  static int (*const no_stack)() = [] { return 0; };
  static void (*const no_stack_free)() = [] {};
  static const HostThreadOps threads = N7Q_POSIX_THREAD_OPS(no_stack, no_stack_free);
  static const HostTraits traits = {.threads = &threads, .guardedMemory = 1};
  return &traits;
}
// What the Device module's UnYield does for other threads: wake them.
N7Q_APPCALL void n7qDeviceUnYield() { ThreadWakeAll(); }
void ModuleStateSet(int, void* block, uint32_t size) { memset(block, 0, size); }
void ModuleStateClear(int, void* block, uint32_t size) { memset(block, 0, size); }
int ModuleIsStarted(uint32_t bits) { return bits == kModThreadCore ? 1 : 0; }
void FibreTableCreate() {}
void FibreTableDestroy() {}
void FibreExit(FibreRecord*, uintptr_t) { abort(); }
StackSwitchRecord* StackSwitchRecordCreate() { return nullptr; }
void StackSwitchRecordFree() {}
void StackSwitchRecordAttach(StackSwitchRecord*) {}
void StackSwitchRecordDetach() {}
void StackSwitchEnterFromFault() {}
uint8_t StackSwitchEnabled() { return 0; }
int StackSwitchRunsOnFibre() { return 0; }
int StackSwitchRunOnAppStack(StackSwitchEntry, void*, int32_t, void*, uint8_t*) { abort(); }
void StackSwitchSetThreadHooks(const StackSwitchThreadHooks*) {}
int CallbackInvoke(AppFunction function, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4) {
  CallbackEnter();
  int result = function(a1, a2, a3, a4);
  CallbackLeave();
  return result;
}
void HostExit(int status) { exit(status); }

// ---- the run ------------------------------------------------------------------------------

namespace {

int failures = 0;

void Check(const char* name, const char* outcome) {
  printf("%-40s %s\n", name, outcome ? outcome : "ok");
  if (outcome) failures++;
}

}  // namespace

int main() {
  for (int round = 0; round < 2; ++round) {
    if (ThreadCoreInit() != 0) {
      printf("thread core init failed\n");
      return 1;
    }
    Check("locked counter", thread_stress::LockedCounter(16, 10000));
    Check("create, join, detach churn", thread_stress::CreateJoinDetachChurn(64, 1000, 19 + round));
    Check("two joiners and a detacher", thread_stress::TwoJoinersAndADetacher(200, 1500));
    Check("producers, consumers, destroys", thread_stress::ProducersConsumersAndDestroys(4, 1000, 7 + round));
    Check("value read while posted", thread_stress::ValueReadWhilePosted(4));
    Check("end of run with spawners", thread_stress::EndOfRunWithSpawners(6, 30));
    ThreadWaitForOthers();
    ThreadCoreTerminate();
  }
  return failures ? 1 : 0;
}
