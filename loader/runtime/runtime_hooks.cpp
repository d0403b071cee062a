/*
 * Adapts callback, device and timer functions to the signatures of three hook tables, then
 * registers each table with the memory, debug or clock code that calls through it.
 */
#include "runtime_hooks.h"

#include "bridge/dynamic_callback.h"
#include "callback/callback_registry.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "memory/memory.h"
#include "os/loader_clock.h"
#include "timer/timer.h"

namespace {

void* AppCallable(const void* function, int result_bytes) { return DynamicCallbackGet(function, result_bytes, 1, 0); }

// Through the call gate, with the application lock given up for the call.
uintptr_t AppCall(const void* function, uintptr_t a1, uintptr_t a2) {
  // Only the low 32 bits of the result survive, zero-extended: where uintptr_t has 64 bits, a
  // returned -1 arrives as 0xFFFFFFFF, not as all ones.
  return (uintptr_t)(uint32_t)CallbackInvoke(reinterpret_cast<AppFunction>(const_cast<void*>(function)), a1, a2, 0, 0);
}

int FreeMemoryBytes() { return n7qDeviceGetInt(kDevPropFreeMemoryBytes); }

int DispatchEvent(int32_t device, int32_t event, void* data, int* last) {
  // The record lives in this frame, so its address is valid only until the dispatch returns.
  CallbackEvent ev;
  CallbackEventInit(&ev, device, event);
  ev.data = data;
  return CallbackDispatchRecord(&ev, last);
}

// Static storage keeps the tables valid after the install returns, even if a setter keeps just the
// pointer.
const MemoryHooks kMemoryHooks = {
    .appCallable = AppCallable,
    .appCall = AppCall,
    .freeMemoryBytes = FreeMemoryBytes,
};
const DebugHooks kDebugHooks = {.dispatchEvent = DispatchEvent};
const ClockHooks kClockHooks = {.elapsedMs = TimerElapsedMs};

}  // namespace

void RuntimeHooksInstall() {
  MemorySetHooks(&kMemoryHooks);
  DebugSetHooks(&kDebugHooks);
  ClockSetHooks(&kClockHooks);
}
