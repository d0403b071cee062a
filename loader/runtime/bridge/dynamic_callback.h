// Dynamic callbacks: thunks that make loader functions callable by the application (function
// tables of extensions, the allocator hooks). 512 thunks of 16 bytes right after the import
// stubs; a thunk whose function word is 0 is free. Thunks are never freed; the table is reset
// with each image load.
#pragma once

#include <stdint.h>

enum : uint32_t { kDynamicCallbackCount = 512, kDynamicCallbackThunkSize = 16,
                  kDynamicCallbackTableSize = kDynamicCallbackCount * kDynamicCallbackThunkSize };

// Remembers table (kDynamicCallbackTableSize bytes, executable) and makes every thunk free.
void DynamicCallbackTableInit(void* table);
// The thunk serving function: the existing one when function already has a thunk (whatever
// the flags), else a new one with BridgeSelect(StackSwitch, resultClass, fast, noLock).
// NULL for a NULL function, before any table exists, and when all thunks are taken
// ("Out of dynamic callback space!").
void* DynamicCallbackGet(const void* function, int resultClass, int fast, int noLock);
