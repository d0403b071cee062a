#include "bridge/app_stack.h"

#include "clib/strings.h"
#include "crash/crash_report.h"
#include "debug/debug_module.h"
#include "device/device_state.h"
#include "host/host_memory.h"
#include "host/host_traits.h"
#include "memory/memory.h"
#include "thread/thread_core.h"

namespace {

constexpr uint32_t kCanaryWord = 0xC5A3E17Bu;

// Only a stack with a canary is checked; guard pages and reservations fault by themselves.
thread_local AppStackBlock* current_stack;

// Found at a return from application code, inside the loader (the application lock held as in
// any runtime function): the run ends as the device exit ends it, with the fault's exit code.
void EndRun() { ThreadEndApplication(DeviceStateGet()->appExitCode); }
void (*overflow_end)() = EndRun;

uint32_t* CanaryEnd(const AppStackBlock* stack) { return reinterpret_cast<uint32_t*>(stack->base); }

bool CanaryIntact(const AppStackBlock* stack, uint32_t bytes) {
  const uint32_t* end = CanaryEnd(stack);
  for (const uint32_t* w = end - bytes / 4; w < end; ++w)
    if (*w != kCanaryWord) return false;
  return true;
}

}  // namespace

int AppStackMake(AppStackBlock* stack, uint32_t size) {
  MemZero(stack, sizeof(*stack));
  if (HostTraitsGet()->reserve) {
    void* block = n7qMallocOSReserved(size, kAppStackReserveRoom, "Stack", 1);
    if (!block) return 1;
    stack->block = block;
    stack->base = reinterpret_cast<uintptr_t>(block);
    stack->guarded = 1;
    stack->reserved = 1;
  } else if (HostTraitsGet()->guardedMemory) {
    void* block = n7qMallocOSGuarded(size, "Stack", 1);
    if (!block) return 1;
    stack->block = block;
    stack->base = reinterpret_cast<uintptr_t>(block);
    stack->guarded = 1;
  } else {
    if (size > 0xFFFFFFFFu - kAppStackCanaryBytes) return 1;
    void* block = n7qMallocOS(size + kAppStackCanaryBytes, 1);
    if (!block) return 1;
    uint32_t* words = static_cast<uint32_t*>(block);
    for (uint32_t i = 0; i < kAppStackCanaryBytes / 4; ++i) words[i] = kCanaryWord;
    stack->block = block;
    stack->base = reinterpret_cast<uintptr_t>(block) + kAppStackCanaryBytes;
  }
  stack->size = size;
  return 0;
}

int AppStackCheck(AppStackBlock* stack, bool near, bool endRun) {
  if (!stack || stack->guarded || !stack->block) return 0;
  if (stack->overflowed) return 1;
  if (CanaryIntact(stack, near ? kAppStackCanaryNearBytes : kAppStackCanaryBytes)) return 0;
  stack->overflowed = 1;
  // As a memory fault would end the run: the next run reads the crash code, the run's exit
  // code is the fault's.
  DeviceState* ds = DeviceStateGet();
  ds->crashCode = kCrashCodeMemory;
  ds->appExitCode = kCrashMemory;
  ReportError("Stack overflow: the application ran past the end of its %u-byte stack at %p", stack->size,
              reinterpret_cast<void*>(stack->base));
  if (endRun) overflow_end();
  return 1;
}

void AppStackRelease(AppStackBlock* stack) {
  if (!stack || !stack->block) return;
  if (stack->reserved) {
    ReservedFree(stack->block);
  } else if (stack->guarded) {
    GuardedFree(stack->block);
  } else if (!AppStackCheck(stack, false, false)) {
    HostMemoryFree(stack->block);
  }
  stack->block = nullptr;
}

AppStackBlock* AppStackSetCurrent(AppStackBlock* stack) {
  AppStackBlock* previous = current_stack;
  current_stack = stack;
  return previous;
}

void AppStackCheckReturn() {
  if (current_stack) AppStackCheck(current_stack, true, true);
}

void AppStackSetOverflowEnd(void (*end)()) { overflow_end = end ? end : EndRun; }
