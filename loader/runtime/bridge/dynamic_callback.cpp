/*
 * Hands out small ARM thunks from a table the image load provides, so that application code can
 * call loader functions by address. Init records the table and clears it; Get then searches it,
 * reuses the thunk of a known function or fills the first free one. The function word of each
 * thunk is both the argument for the bridge and the taken mark.
 */
#include "bridge/dynamic_callback.h"

#include "bridge/bridge.h"
#include "bridge/bridge_report.h"
#include "bridge/stack_switch.h"
#include "os/cache_flush.h"

// A thunk has the layout of a 16-byte import stub: ldr ip, [pc] (the function word at +8);
// ldr pc, [pc] (the bridge word at +12).
static const uint32_t kThunkLoadIp = 0xE59FC000u;
// The pc reads as the instruction's address plus 8, so the same zero offset reaches +8 from the
// first word and +12 from the second.
static const uint32_t kThunkLoadPc = 0xE59FF000u;

static void ThunkWrite(uint8_t* thunk, uintptr_t function, uintptr_t bridge) {
  uint32_t* w = reinterpret_cast<uint32_t*>(thunk);
  w[0] = kThunkLoadIp;
  w[1] = kThunkLoadPc;
  w[3] = static_cast<uint32_t>(bridge);
  w[2] = static_cast<uint32_t>(function);  // last: a non-zero function word marks it taken
}

static uintptr_t ThunkFunction(const uint8_t* thunk) {
  return reinterpret_cast<const uint32_t*>(thunk)[2];
}

void DynamicCallbackTableInit(void* table) {
  StackSwitchStateGet()->dynamicCallbackTable = table;
  if (table == nullptr) return;
  uint8_t* thunk = static_cast<uint8_t*>(table);
  for (uint32_t i = 0; i < kDynamicCallbackCount; ++i, thunk += kDynamicCallbackThunkSize)
    ThunkWrite(thunk, 0, 0);
}

void* DynamicCallbackGet(const void* function, int resultClass, int fast, int noLock) {
  if (function == nullptr) return nullptr;
  uint8_t* table = static_cast<uint8_t*>(StackSwitchStateGet()->dynamicCallbackTable);
  if (table == nullptr) return nullptr;
  uintptr_t wanted = reinterpret_cast<uintptr_t>(function);
  uint8_t* free_thunk = nullptr;
  for (uint32_t i = 0; i < kDynamicCallbackCount; ++i) {
    uint8_t* thunk = table + i * kDynamicCallbackThunkSize;
    uintptr_t held = ThunkFunction(thunk);
    if (held == wanted) return thunk;
    // Only the first free slot is noted; the search goes on, since the function may have a thunk
    // further along.
    if (held == 0 && free_thunk == nullptr) free_thunk = thunk;
  }
  if (free_thunk == nullptr) {
    BridgeReportFatal("Out of dynamic callback space!");
    return nullptr;
  }
  ThunkWrite(free_thunk, wanted, BridgeSelect(StackSwitchEnabled(), resultClass, fast, noLock));
  // The new words were written as data; the page holding them is flushed before the thunk is
  // handed out to be executed.
  uintptr_t page = reinterpret_cast<uintptr_t>(free_thunk) & ~static_cast<uintptr_t>(4095);
  CpuCacheFlush(reinterpret_cast<void*>(page), 4096);
  return free_thunk;
}
