// Fibres: second stacks on the same thread, each with its own saved stack pointer,
// switched to and from explicitly. At most three per thread, the thread's own stack included.
#pragma once

#include <stdint.h>

#include "module_state.h"

struct FibreRecord;
typedef int (*FibreEntry)(void* userData, FibreRecord* fibre);

struct FibreRecord {
  uintptr_t savedSp;     // where the fibre was left (or its initial frame)
  uintptr_t stackBase;   // lowest address of its stack (0 for the thread's own stack)
  int32_t stackSize;     // -1 for the thread's own stack
  uint8_t guardedStack;  // the stack came from the guarded allocator
  uint8_t ownsStack;     // the stack is freed with the fibre
  FibreEntry entry;
  void* userData;
  uintptr_t result;
  uint8_t finished;
  FibreRecord* caller;   // the fibre current when this one was created
};

enum { kFibresPerThread = 3, kFibreStateBlockId = kStateBlockFibre };

struct FibreTable {
  FibreRecord* current;
  FibreRecord* main;
  uint8_t inUse[kFibresPerThread];
  FibreRecord fibres[kFibresPerThread];
  int32_t counter;  // rotating slot counter
};

int FibreInit();
void FibreTerminate();
// At thread attach and detach.
void FibreTableCreate();
void FibreTableDestroy();
// The calling thread's current and main fibres (the main fibre is made on first use).
FibreRecord* FibreCurrent();
FibreRecord* FibreMain();
// 1 when fibre is a used slot of the calling thread's table.
int FibreIsUsed(FibreRecord* fibre);

FibreRecord* FibreCreate(FibreEntry entry, int32_t stackSize, void* userData, void* stack, uint8_t guarded);
void FibreSwitch(FibreRecord* target);
uintptr_t FibreJoin(FibreRecord* fibre);
// Finishes the current fibre with value and switches to target (NULL: its caller, or main).
void FibreExit(FibreRecord* target, uintptr_t value);

uintptr_t FibreSavedSp(FibreRecord* fibre);
void FibreSetCurrent(FibreRecord* fibre);
void FibreSaveSp(uintptr_t sp);

// The module's state block; the table key is 0 on a host without threads, whose one table
// needs no key.
struct FibreState {
  uint32_t tableKey;
  uint8_t started;
};
extern FibreState fibre_state;
// The same table as under the key, read without a library call: every switch reads it.
extern __thread FibreTable* fibre_thread_table;

// The calling thread's table, or NULL before FibreTableCreate.
inline FibreTable* FibreTableGet() { return fibre_state.started ? fibre_thread_table : nullptr; }
// Frees an owned stack and clears a slot (used by join and the table's teardown).
void FibreRelease(FibreTable* table, FibreRecord* fibre);
