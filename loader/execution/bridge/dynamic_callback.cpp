/*
 * Hands out callable thunks for function pointers from a fixed table held in the fibre state.
 * DynamicCallbackTableInit has to run first, because a zero function word is what marks a thunk as
 * free. DynamicCallbackGet then scans the table and either returns a thunk or fills a free one.
 */
#include "bridge/dynamic_callback.h"

#include "bridge/bridge.h"
#include "bridge/bridge_report.h"
#include "bridge/import_stub.h"
#include "bridge/stack_switch.h"
#include "startup/cache_flush.h"

void DynamicCallbackTableInit(void* table) {
  FibreStateGet()->dynamicCallbackTable = table;
  if (table == nullptr) return;
  uint8_t* thunk = static_cast<uint8_t*>(table);
  for (uint32_t i = 0; i < kDynamicCallbackCount; ++i, thunk += kDynamicCallbackThunkSize)
    ImportStubWrite(thunk, kImportStubShort, 0, 0);
}

void* DynamicCallbackGet(const void* function, int resultClass, int fast, int noLock) {
  if (function == nullptr) return nullptr;
  uint8_t* table = static_cast<uint8_t*>(FibreStateGet()->dynamicCallbackTable);
  if (table == nullptr) return nullptr;
  uintptr_t wanted = reinterpret_cast<uintptr_t>(function);
  uint8_t* free_thunk = nullptr;
  for (uint32_t i = 0; i < kDynamicCallbackCount; ++i) {
    uint8_t* thunk = table + i * kDynamicCallbackThunkSize;
    uintptr_t held = ImportStubFunction(thunk, kImportStubShort);
    // Matches on the function alone, so a repeat request gets the thunk and bridge of the first.
    if (held == wanted) return thunk;
    if (held == 0 && free_thunk == nullptr) free_thunk = thunk;
  }
  if (free_thunk == nullptr) {
    BridgeReportFatal("Out of dynamic callback space!");
    return nullptr;
  }
  ImportStubWrite(free_thunk, kImportStubShort, wanted,
                  BridgeSelect(StackSwitchEnabled(), resultClass, fast, noLock));
  // Rounds down to the 4096-byte page: a thunk at 0x8051F0 flushes from 0x805000.
  uintptr_t page = reinterpret_cast<uintptr_t>(free_thunk) & ~static_cast<uintptr_t>(4095);
  CpuCacheFlush(reinterpret_cast<void*>(page), 4096);
  return free_thunk;
}
