// Fibre tables and records: the bookkeeping that does not touch the processor's registers.
#include "fibre/fibre.h"

#include "bridge/stack_switch.h"
#include "clib/strings.h"
#include "host/host.h"
#include "host/host_traits.h"
#include "memory/memory.h"
#include "module_state.h"
#include "os/os_thread.h"

// A tableKey of 0 means no thread-local key exists, and started gates the creation of tables.
FibreState fibre_state;
__thread FibreTable* fibre_thread_table;

namespace {

// Writes the key's slot and the thread variable together, so the two agree for the calling thread.
void TableStore(FibreTable* t) {
  if (fibre_state.tableKey) TlsSet(fibre_state.tableKey, t);
  fibre_thread_table = t;
}

FibreRecord* MakeMainFibre(FibreTable* t) {
  for (int i = 0; i < kFibresPerThread; ++i) {
    // Starts at counter and wraps round, so each slot is tried once. Returns null when all are
    // taken.
    int slot = (t->counter + i) % kFibresPerThread;
    if (t->inUse[slot]) continue;
    t->inUse[slot] = 1;
    FibreRecord* f = &t->fibres[slot];
    // Zeroing leaves ownsStack at 0, so FibreRelease will not free the thread's own stack.
    MemZero(f, sizeof(*f));
    f->stackSize = -1;
    t->main = f;
    t->current = f;
    return f;
  }
  return nullptr;
}

FibreTable* TableOrCreate() {
  FibreTable* t = FibreTableGet();
  if (!t) {
    FibreTableCreate();
    t = FibreTableGet();
  }
  return t;
}

void FreeOwnedStacks(FibreTable* t) {
  for (int i = 0; i < kFibresPerThread; ++i) {
    FibreRecord* f = &t->fibres[i];
    // The current fibre is skipped because its stack may be the one this code runs on.
    if (t->inUse[i] && f != t->current && f != t->main) FibreRelease(t, f);
  }
}

}  // namespace

int FibreInit() {
  ModuleStateSet(kFibreStateBlockId, &fibre_state, sizeof(fibre_state));
  // An existing key is kept, so a repeated start does not create a second one.
  if (!fibre_state.tableKey && HostTraitsGet()->threads) fibre_state.tableKey = TlsKeyCreate();
  fibre_state.started = 1;
  StackSwitchModuleInit();
  return 0;
}

void FibreTerminate() {
  StackSwitchModuleStop();
  if (FibreTable* t = FibreTableGet()) {
    FreeOwnedStacks(t);
    MemZero(t->inUse, sizeof(t->inUse));
    MemZero(t->fibres, sizeof(t->fibres));
    t->counter = 0;
    t->current = nullptr;
    t->main = nullptr;
  }
  if (fibre_state.started) {
    // The main thread's table goes with the module.
    if (FibreTable* t = FibreTableGet()) HostMemoryFree(t);
    // Must come before the key is deleted, since TableStore still writes through it.
    TableStore(nullptr);
    if (fibre_state.tableKey) TlsKeyDelete(fibre_state.tableKey);
  }
  ModuleStateClear(kFibreStateBlockId, &fibre_state, sizeof(fibre_state));
}

void FibreTableCreate() {
  if (!fibre_state.started) return;
  // Replaces the stored pointer without looking at it, so call this only when the thread has no
  // table, as TableOrCreate does. If the allocation fails, the thread stays without one.
  FibreTable* t = static_cast<FibreTable*>(n7qMallocOS(sizeof(FibreTable), 1));
  if (!t) return;
  MemZero(t, sizeof(*t));
  TableStore(t);
  MakeMainFibre(t);
}

void FibreTableDestroy() {
  FibreTable* t = FibreTableGet();
  if (!t) return;
  FreeOwnedStacks(t);
  HostMemoryFree(t);
  TableStore(nullptr);
}

FibreRecord* FibreCurrent() {
  FibreTable* t = TableOrCreate();
  if (!t) return nullptr;
  // Null comes back before FibreInit or when memory runs out. A table without a current fibre gets
  // a new main one, which becomes current too.
  if (!t->current) MakeMainFibre(t);
  return t->current;
}

FibreRecord* FibreMain() {
  FibreTable* t = TableOrCreate();
  if (!t) return nullptr;
  if (!t->main) MakeMainFibre(t);
  return t->main;
}

int FibreIsUsed(FibreRecord* fibre) {
  FibreTable* t = FibreTableGet();
  if (!t || !fibre) return 0;
  // The pointer is only compared and not followed, so a stale one or another thread's fibre gives
  // 0.
  for (int i = 0; i < kFibresPerThread; ++i)
    if (&t->fibres[i] == fibre) return t->inUse[i];
  return 0;
}

void FibreRelease(FibreTable* t, FibreRecord* f) {
  if (f->ownsStack && f->stackBase) {
    if (f->guardedStack) {
      GuardedFree(reinterpret_cast<void*>(f->stackBase));
    } else {
      HostMemoryFree(reinterpret_cast<void*>(f->stackBase));
    }
  }
  for (int i = 0; i < kFibresPerThread; ++i)
    if (&t->fibres[i] == f) t->inUse[i] = 0;
  // Clears ownsStack and stackBase as well, so releasing the same record again frees nothing.
  MemZero(f, sizeof(*f));
}

uintptr_t FibreSavedSp(FibreRecord* fibre) { return fibre ? fibre->savedSp : 0; }

void FibreSetCurrent(FibreRecord* fibre) {
  if (FibreTable* t = FibreTableGet()) t->current = fibre;
}

void FibreSaveSp(uintptr_t sp) {
  if (FibreTable* t = FibreTableGet())
    if (t->current) t->current->savedSp = sp;
}
