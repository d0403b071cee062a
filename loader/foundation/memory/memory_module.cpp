// The Memory module: game heaps from the configuration, the calling thread's current heap and
// allocator, the base allocation functions and the heap exports.
#include "clib/format.h"
#include "clib/scan.h"
#include "clib/strings.h"
#include "config/config.h"
#include "error_state.h"
#include "host/host_memory.h"
#include "host/host_traits.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"
#include "memory/stack_heap.h"
#include "module_table.h"
#include "os/os_thread.h"

namespace {

constexpr uint32_t kDev = kErrMemory;

// Gates n7qMalloc, n7qRealloc and n7qFree; the base functions do not ask, so they also work before
// the module is started.
bool Started() { return ModuleIsStarted(kModMemory); }
constexpr int32_t kHeap0DefaultSize = 0x300000;
constexpr int32_t kHeap7DefaultSize = 5120;
// Allocated and freed once at the end of MemoryInit, to prove that the host still has this much to
// give after the heaps are made.
constexpr uint32_t kProbeBytes = 70000;

const char* const kConfigSections[] = {"N7Q", "CORE", nullptr};

struct FlagName {
  const char* name;
  uint32_t flag;
};
const FlagName kFlagNames[] = {
    {"NO_MSG_ON_FAIL", kHeapNoMsgOnFail},
    {"USE_STACK_ALLOCATOR", kHeapUseStackAllocator},
    {"INACTIVE", kHeapInactive},
    {"OS_DIRECT", kHeapOsDirect},
};

inline bool ValidHeap(int32_t n) { return n >= 0 && n < kMemoryHeapCount; }

// Indexes without a range check, so a number that comes from a caller has to pass ValidHeap first.
HeapRecord* Heap(int32_t n) { return &MemoryStateGet()->heaps[n]; }

// The range is half open and covers only the block area: the BinnedHeap structure in front of
// regionBase does not count as owned.
bool InRegion(const BinnedHeap* heap, const void* block) {
  const uint8_t* b = static_cast<const uint8_t*>(block);
  return b >= heap->regionBase && b < heap->regionBase + heap->regionSize;
}

// Threads that never attached (and the loader before the module starts) use heap 0 with the
// base functions.
MemoryThreadState default_thread = {0, n7qMallocBase, n7qReallocBase, n7qFreeBase};

// A host without threads keeps the current heap and allocator once for the process.
MemoryThreadState process_thread;
// Set on attach and cleared on detach; while it is 0, ThreadState answers with default_thread
// instead of process_thread.
uint8_t process_attached;

bool Threads() { return HostTraitsGet()->threads != 0; }

// The result is not null: a thread without a state of its own gets default_thread. That record is
// shared, so the functions that write to a state compare against its address first and leave it
// alone.
MemoryThreadState* ThreadState() {
  if (!Threads()) return process_attached ? &process_thread : &default_thread;
  MemoryState* m = MemoryStateGet();
  MemoryThreadState* t = m->threadKey ? static_cast<MemoryThreadState*>(TlsGet(m->threadKey)) : nullptr;
  return t ? t : &default_thread;
}

// The base functions as the application calls them: through a thunk whose bridge matches
// their export slot (word result or none, fast entry).
template <class Fn>
Fn AppCallable(Fn function, int result_bytes) {
  return reinterpret_cast<Fn>(MemoryAppCallable(reinterpret_cast<const void*>(function), result_bytes));
}

// Free bytes of a heap, 0 for one that is not created or that allocates from the OS. For a stack
// heap this is the space above the top, so a freed block below a live one still counts as used.
int32_t Available(const HeapRecord* h) {
  if (h->binned) {
    BinnedHeapStats s;
    BinnedHeapStatsGet(&s, h->binned);
    return (int32_t)(h->binned->regionSize - s.bytesInUse);
  }
  if (h->stack) return (int32_t)StackHeapAvailable(h->stack);
  return 0;
}

// Heap 0 is named by the bare stem and the others get their number appended: "MemSize" for heap 0,
// "MemSize3" for heap 3.
void KeyName(char* out, uint32_t size, const char* stem, int32_t n) {
  if (n == 0)
    StrLCopy(out, stem, size);
  else
    StrNPrintf(out, size, "%s%d", stem, (int)n);
}

// Turns the zero-for-success result of ConfigGetIntFirst into a truth value.
int32_t ReadInt(const char* key, int32_t* value) {
  const char* keys[] = {key, nullptr};
  return ConfigGetIntFirst(kConfigSections, keys, value) == 0;
}

// The heap's size setting; configured receives the value as set (0 when none) and key its
// name.
int32_t ReadSize(int32_t n, int32_t* configured, char* key, uint32_t keySize) {
  StrNPrintf(key, keySize, "MemSize%d", (int)n);
  int32_t value = 0;
  bool found = ReadInt(key, &value);
  // Heap 0 may be set as MemSize0 or, when that is absent, as MemSize. The key buffer keeps the
  // name tried last, which MemoryInit prints if it refuses the size.
  if (!found && n == 0) {
    StrLCopy(key, "MemSize", keySize);
    found = ReadInt(key, &value);
  }
  if (!found) value = 0;
  *configured = value;
  // Rounds up to a multiple of 4 in 64 bits, so that a value near the 32-bit limit cannot
  // overflow: 5 becomes 8, and 0x7FFFFFFF becomes 0x80000000, which the next line cuts to
  // 0x7FFFFFFC.
  int64_t rounded = ((int64_t)value + 3) & ~(int64_t)3;
  if (rounded > 0x7FFFFFFC) rounded = 0x7FFFFFFC;
  if (n == 0 && rounded < 1) return kHeap0DefaultSize;
  if (n == 7 && rounded < 1) return kHeap7DefaultSize;
  // Heaps other than 0 and 7 have no default: unset or negative gives 0, and MemoryInit does not
  // create a heap of size 0.
  return rounded < 0 ? 0 : (int32_t)rounded;
}

// MemFlags%d: tokens separated by runs of commas or bars; blanks before a separator belong to
// the token, so "A |B" names the flag "A " and matches nothing.
uint32_t ReadFlags(int32_t n) {
  char key[16];
  StrNPrintf(key, sizeof(key), "MemFlags%d", (int)n);
  const char* keys[] = {key, nullptr};
  char text[256];
  text[0] = 0;
  if (ConfigGetStringFirst(kConfigSections, keys, text) != 0) return 0;
  uint32_t flags = 0;
  const char* p = text;
  for (;;) {
    char token[128];
    char separator[8];
    int32_t consumed = 0;
    // The widths leave room for the terminator in both buffers, and %n is not counted in the
    // result. For "INACTIVE,OS_DIRECT" the first pass gets 2 with consumed 9, the second gets 1
    // and ends the loop with both flags set. A text that begins with a separator yields no token
    // and so no flags.
    int32_t got = StrScanf(p, " %127[^,|] %7[,|] %n", token, separator, &consumed);
    if (got < 1) break;
    uint32_t match = 0;
    for (const FlagName& f : kFlagNames)
      if (StrICompare(token, f.name) == 0) match = f.flag;
    if (match)
      flags |= match;
    else
      MemoryReport("Invalid flag %s in %s setting", token, key);
    // No separator followed the token, so it was the last one, and consumed was not written.
    if (got < 2) break;
    p += consumed;
  }
  return flags;
}

// The tests must pick the same branch as GameHeapCreate did, since each way of allocating has its
// own release. A heap's control structure lies inside the block, so its pointers are cleared
// together with it.
void FreeHeapBlock(HeapRecord* h) {
  // A host without page protection gave the heap a region of its own.
  const HostTraits* traits = HostTraitsGet();
  if (!traits->guardedMemory)
    HostMemoryRegionFree(h, h->block);
  else if (traits->reserve)
    ReservedFree(h->block);
  else
    GuardedFree(h->block);
  h->block = nullptr;
  h->binned = nullptr;
  h->stack = nullptr;
  // The size and the other flags stay, so GameHeapCreate can make the same heap again later.
  h->flags |= kHeapInactive;
}

// Shared failure path of n7qReallocBase: records the error, reports unless the heap is quiet, and
// returns null for the caller to pass on. Building the message consolidates a binned heap through
// GameHeapLargestFree.
void* FailOnHeap(int32_t n, uint32_t size) {
  HeapRecord* h = Heap(n);
  SetError(kDev, kMemErrOutOfMemory, kErrorLevelFailed);
  if (!(h->flags & kHeapNoMsgOnFail))
    MemoryReport("n7q n7qReallocBase failed on heap %d allocating %d bytes (%d free, %d LFB)", (int)n, (int)size,
                 (int)Available(h), (int)GameHeapLargestFree(n));
  return nullptr;
}

}  // namespace

// Returns 0 on success and 1 on failure. The size and flags must already be in the heap record;
// show governs only the message, while the error is set either way.
int GameHeapCreate(int32_t n, int show) {
  if (!ValidHeap(n)) return 1;
  MemoryState* m = MemoryStateGet();
  HeapRecord* h = Heap(n);
  if (h->binned || h->stack) {
    SetError(kDev, kMemErrHeapState, kErrorLevelRejected);
    return 1;
  }
  // Such a heap has no region or control structure; clearing the inactive flag is all there is to
  // create.
  if (h->flags & kHeapOsDirect) {
    h->flags &= ~kHeapInactive;
    return 0;
  }
  // Counted before the allocation is tried, so a failed creation is included too. The sum is made
  // in 64 bits and stops at 0x7FFFFFFF instead of turning negative.
  int64_t total = (int64_t)m->createdTotal + h->size;
  m->createdTotal = total > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)total;
  bool stack = h->flags & kHeapUseStackAllocator;
  uint32_t control = stack ? sizeof(StackHeap) : sizeof(BinnedHeap);
  char name[16];
  StrNPrintf(name, sizeof(name), "heap%d", (int)n);
  // One block holds the control structure, up to 7 bytes of alignment gap and the region; the 8
  // spare bytes cover that gap.
  uint64_t bytes = (uint64_t)(uint32_t)h->size + control + 8;
  // The heap must read zero. Fresh address space and a host region already do, and pages
  // the application never touches then take no memory; a block from the allocator may hold
  // what an earlier owner wrote, so only that one is cleared.
  const HostTraits* traits = HostTraitsGet();
  uint8_t* block = nullptr;
  bool zero = true;
  if (bytes <= 0xFFFFFFFFu && traits->guardedMemory && traits->reserve) {
    // A page of room below and one above stay inaccessible: the guard pages.
    block = static_cast<uint8_t*>(n7qMallocOSReserved((uint32_t)bytes, kGuardPageSize, name, 0));
  } else if (bytes <= 0xFFFFFFFFu && traits->guardedMemory) {
    block = static_cast<uint8_t*>(n7qMallocOSGuarded((uint32_t)bytes, name, 0));
    zero = false;
  } else if (bytes <= 0xFFFFFFFFu) {
    block = static_cast<uint8_t*>(HostMemoryRegionAlloc(h, (uint32_t)bytes));
    // The two n7qMallocOS variants above set this flag themselves when they fail; the host region
    // call is a plain host function, so it is set here.
    if (!block) MemoryOutOfMemoryFlagSet();
  }
  if (!block) {
    if (show)
      MemoryReport("Out of system memory creating game heap %d [%d bytes] (%d bytes free)", (int)n, (int)h->size,
                   MemoryFreeBytes());
    SetError(kDev, kMemErrOutOfMemory, kErrorLevelFailed);
    return 1;
  }
  if (!zero) MemZero(block, (uint32_t)bytes);
  // Moves the region up to the next multiple of 8 behind the control structure: an end at 0x1004
  // gives a region at 0x1008.
  uint8_t* region = reinterpret_cast<uint8_t*>(((uintptr_t)block + control + 7) & ~(uintptr_t)7);
  h->block = block;
  if (stack) {
    h->stack = reinterpret_cast<StackHeap*>(block);
    StackHeapInit(h->stack, region, (uint32_t)h->size);
  } else {
    h->binned = reinterpret_cast<BinnedHeap*>(block);
    BinnedHeapInit(h->binned, region, (uint32_t)h->size);
  }
  h->flags &= ~kHeapInactive;
  return 0;
}

// Not a pure query: a binned heap is consolidated first, so that neighbouring free pieces are
// counted as one.
int32_t GameHeapLargestFree(int32_t n) {
  if (!ValidHeap(n)) return 0;
  HeapRecord* h = Heap(n);
  if (h->binned) {
    BinnedHeapConsolidate(h->binned);
    BinnedHeapStats s;
    BinnedHeapStatsGet(&s, h->binned);
    return (int32_t)s.largestFree;
  }
  if (h->stack) {
    uint32_t available = StackHeapAvailable(h->stack);
    // Eight bytes are held back from the figure: 100 free bytes report 92, and 8 or fewer report
    // 0.
    return available > 8 ? (int32_t)(available - 8) : 0;
  }
  return 0;
}

// Works in two passes: the settings of all heaps are read and checked before the first heap is
// made, so a refused size leaves nothing to undo. A nonzero result means that no heap block is
// left behind.
int MemoryInit() {
  MemoryState* m = MemoryStateGet();
  MemZero(m->heaps, sizeof(m->heaps));
  m->createdTotal = 0;
  m->noMsgOnFail = ConfigGetBoolDefault("MemNoMsgOnFail", 0);
  // Zero means that the device's memory is not known, and the size check below is then skipped.
  // Built-in default sizes are not checked either, as configured is not positive for them.
  uint64_t deviceBytes = MemoryDeviceBytes();
  for (int32_t n = 0; n < kMemoryHeapCount; ++n) {
    int32_t configured = 0;
    char key[16];
    Heap(n)->size = ReadSize(n, &configured, key, sizeof(key));
    Heap(n)->flags = ReadFlags(n);
    if (m->noMsgOnFail) Heap(n)->flags |= kHeapNoMsgOnFail;
    // A heap the device cannot hold would only be committed page by page until the system
    // gives out: refused before anything is made.
    if (deviceBytes && configured > 0 && !(Heap(n)->flags & kHeapOsDirect) && (uint64_t)Heap(n)->size > deviceBytes) {
      MemoryReport("Can't start the application: %s %d is more than the device's %llu bytes of memory", key,
                   (int)configured, (unsigned long long)deviceBytes);
      return 1;
    }
  }
  for (int32_t n = 0; n < kMemoryHeapCount; ++n) {
    HeapRecord* h = Heap(n);
    // An inactive heap keeps its size and flags, so the application can create it later through
    // n7qMemoryHeapCreate.
    if (h->size > 0 && !(h->flags & kHeapInactive) && GameHeapCreate(n, 0) != 0) {
      // The module does not start, so its stop will not run: give back what was made.
      for (int32_t k = 0; k < n; ++k)
        if (Heap(k)->block) FreeHeapBlock(Heap(k));
      return 1;
    }
  }
  void* probe = HostMemoryAlloc(kProbeBytes);
  if (!probe) {
    MemoryOutOfMemoryFlagSet();
    for (int32_t k = 0; k < kMemoryHeapCount; ++k)
      if (Heap(k)->block) FreeHeapBlock(Heap(k));
    return 1;
  }
  HostMemoryFree(probe);
  // The calling thread gets its state last, once the heaps exist; other threads attach on their
  // own.
  MemoryThreadAttach();
  return 0;
}

// Passing 0 as check destroys heaps that still hold blocks. Slots without a heap just return 1,
// which is ignored. Only the calling thread's state is released here.
void MemoryTerminate() {
  for (int32_t n = 0; n < kMemoryHeapCount; ++n) n7qMemoryHeapDestroy(n, 0);
  MemoryThreadDetach();
}

// May be called again on an attached thread: the existing state is kept and put back to heap 0
// with the base functions. If there is no key or no memory, the thread stays on default_thread.
void MemoryThreadAttach() {
  MemoryState* m = MemoryStateGet();
  MemoryThreadState* t = nullptr;
  if (!Threads()) {
    t = &process_thread;
    process_attached = 1;
  } else if (!m->threadKey) {
    return;
  } else if (!(t = static_cast<MemoryThreadState*>(TlsGet(m->threadKey)))) {
    t = static_cast<MemoryThreadState*>(n7qMallocOS(sizeof(MemoryThreadState), 1));
    if (!t) return;
    // Must come before MemoryResetAllocator, which finds the state through ThreadState and fills
    // in the three function pointers; until then they hold nothing usable.
    TlsSet(m->threadKey, t);
  }
  t->heap = 0;
  MemoryResetAllocator();
}

// Afterwards the thread is back on default_thread, so its current heap and any allocator it had
// set are gone.
void MemoryThreadDetach() {
  MemoryState* m = MemoryStateGet();
  if (!Threads()) {
    MemZero(&process_thread, sizeof(process_thread));
    process_attached = 0;
    return;
  }
  if (!m->threadKey) return;
  MemoryThreadState* t = static_cast<MemoryThreadState*>(TlsGet(m->threadKey));
  if (!t) return;
  MemZero(t, sizeof(*t));
  HostMemoryFree(t);
  TlsSet(m->threadKey, nullptr);
}

void MemoryResetAllocator() {
  MemoryThreadState* t = ThreadState();
  // Attached threads own their state; the shared fallback already holds the plain base functions
  // and is not to be changed.
  if (t == &default_thread) return;
  UserMallocFn m = AppCallable(n7qMallocBase, 4);
  UserReallocFn r = AppCallable(n7qReallocBase, 4);
  UserFreeFn f = AppCallable(n7qFreeBase, 0);
  // Without a thunk (no image loaded yet, or none left) the function itself stands in, so
  // that the thread never holds an empty allocator.
  if (!m || !r || !f) SetError(kDev, kMemErrBadArgument, kErrorLevelFailed);
  t->malloc = m ? m : n7qMallocBase;
  t->realloc = r ? r : n7qReallocBase;
  t->free = f ? f : n7qFreeBase;
}

// The thread's allocator may be application code, so it is called through MemoryAppCall rather
// than directly. A result of 0 reaches the caller as null.
N7Q_APPCALL void* n7qMalloc(uint32_t size) {
  if (!Started()) {
    SetError(kDev, kErrorNotStarted, kErrorLevelRejected);
    return nullptr;
  }
  return reinterpret_cast<void*>(MemoryAppCall(reinterpret_cast<const void*>(ThreadState()->malloc), size, 0));
}

// A null block is passed on as it is; n7qReallocBase turns that into an allocation.
N7Q_APPCALL void* n7qRealloc(void* block, uint32_t size) {
  if (!Started()) {
    SetError(kDev, kErrorNotStarted, kErrorLevelRejected);
    return nullptr;
  }
  return reinterpret_cast<void*>(
      MemoryAppCall(reinterpret_cast<const void*>(ThreadState()->realloc), reinterpret_cast<uintptr_t>(block), size));
}

N7Q_APPCALL void n7qFree(void* block) {
  if (!Started()) {
    SetError(kDev, kErrorNotStarted, kErrorLevelRejected);
    return;
  }
  // Null is filtered here, so an allocator set by the application is not called for it.
  if (block) MemoryAppCall(reinterpret_cast<const void*>(ThreadState()->free), reinterpret_cast<uintptr_t>(block), 0);
}

// Allocates from the calling thread's current heap only; there is no fallback to another heap. A
// full heap falls through to the out-of-memory report, while a heap that was not created returns
// earlier with a different error.
N7Q_APPCALL void* n7qMallocBase(uint32_t size) {
  int32_t n = ThreadState()->heap;
  HeapRecord* h = Heap(n);
  bool quiet = h->flags & kHeapNoMsgOnFail;
  if (h->flags & kHeapOsDirect) {
    if (void* p = HostMemoryAlloc(size)) return p;
    if (!quiet) MemoryReport("Out of memory in n7qMallocOS allocating %d bytes", (int)size);
    MemoryOutOfMemoryFlagSet();
  } else if (h->binned) {
    if (void* p = BinnedHeapAlloc(h->binned, size)) return p;
  } else if (h->stack) {
    // A size above 0x7FFFFFFF turns negative in the cast, and StackHeapAlloc refuses negative
    // sizes.
    if (void* p = StackHeapAlloc(h->stack, (int32_t)size)) return p;
  } else {
    SetError(kDev, kMemErrHeapState, kErrorLevelFailed);
    if (!quiet) MemoryReport("n7qMallocBase [%d bytes] failed because heap %d is not created", (int)size, (int)n);
    return nullptr;
  }
  SetError(kDev, kMemErrOutOfMemory, kErrorLevelFailed);
  if (!quiet) {
    char key[16];
    KeyName(key, sizeof(key), "MemSize", n);
    MemoryReport(
        "Heap %d out of memory. Allocating %d bytes but only %d available (%d LFB). \nIncrease wqt setting [n7q] %s "
        "(current value is %d).",
        (int)n, (int)size, (int)Available(h), (int)GameHeapLargestFree(n), key, (int)h->size);
  }
  return nullptr;
}

// The owner is found by address, not by the current heap, so a block may be freed after the thread
// has switched heaps.
N7Q_APPCALL void n7qFreeBase(void* block) {
  if (!block) return;
  bool os_direct = false;
  for (int32_t n = 0; n < kMemoryHeapCount; ++n) {
    HeapRecord* h = Heap(n);
    if (h->binned && InRegion(h->binned, block)) {
      BinnedHeapFree(h->binned, block);
      return;
    }
    if (h->stack && StackHeapOwns(h->stack, block)) {
      StackHeapFree(h->stack, block);
      return;
    }
    // Only remembered at this point: a later heap may still own the block, and the OS is assumed
    // only when none does.
    if (h->flags & kHeapOsDirect) os_direct = true;
  }
  if (os_direct)
    HostMemoryFree(block);
  else
    MemoryReport("Invalid pointer %p passed to n7qFreeBase", block);
}

// The block stays with the heap that holds it, whatever the current heap is; only a null block is
// allocated from the current one.
N7Q_APPCALL void* n7qReallocBase(void* block, uint32_t size) {
  if (!block) return n7qMallocBase(size);
  MemoryState* m = MemoryStateGet();
  int32_t last_os_direct = -1;
  for (int32_t n = 0; n < kMemoryHeapCount; ++n) {
    HeapRecord* h = Heap(n);
    if (h->binned && InRegion(h->binned, block)) {
      void* p = BinnedHeapRealloc(h->binned, block, size);
      return p ? p : FailOnHeap(n, size);
    }
    if (h->stack && StackHeapOwns(h->stack, block)) {
      void* p = StackHeapRealloc(h->stack, block, (int32_t)size);
      return p ? p : FailOnHeap(n, size);
    }
    if (h->flags & kHeapOsDirect) last_os_direct = n;
  }
  // A block of no heap came from the OS when some heap allocates there. The current heap
  // answers for a failure when it is such a heap, else the last one.
  if (last_os_direct >= 0) {
    int32_t current = ThreadState()->heap;
    int32_t owner = (Heap(current)->flags & kHeapOsDirect) ? current : last_os_direct;
    if (void* p = HostMemoryRealloc(block, size)) return p;
    MemoryReport("Out of memory in n7qReallocOS allocating %d bytes", (int)size);
    MemoryOutOfMemoryFlagSet();
    return FailOnHeap(owner, size);
  }
  SetError(kDev, kMemErrNotOwned, kErrorLevelFailed);
  // No heap is known for this pointer, so the module-wide setting decides about the message
  // instead of a heap's flag.
  if (!m->noMsgOnFail) MemoryReport("Invalid pointer %p passed to n7qReallocBase", block);
  return nullptr;
}

// All properties describe the calling thread's current heap; to ask about another heap, select it
// first with n7qMemorySetInt.
N7Q_APPCALL int32_t n7qMemoryGetInt(int32_t property) {
  int32_t n = ThreadState()->heap;
  HeapRecord* h = Heap(n);
  switch (property) {
    case kMemPropCurrentHeap:
      return n;
    case kMemPropHeapSize:
      return h->size;
    case kMemPropFreeBytes:
      return Available(h);
    case kMemPropUsedBytes:
      return h->size - Available(h);
    case kMemPropLargestFree:
      return GameHeapLargestFree(n);
    case kMemPropFlags:
      return (int32_t)h->flags;
  }
  SetError(kDev, kMemErrBadArgument, kErrorLevelRejected);
  return -1;
}

N7Q_APPCALL int32_t n7qMemorySetInt(int32_t property, int32_t value) {
  if (property != kMemPropCurrentHeap) {
    SetError(kDev, kMemErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  if (!ValidHeap(value)) {
    SetError(kDev, kMemErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  MemoryThreadState* t = ThreadState();
  // A thread that is not attached has no current heap of its own to change; this returns 1 without
  // setting an error.
  if (t == &default_thread) return 1;
  // The heap need not be created yet; until it is, n7qMallocBase fails on it with a heap-state
  // error.
  t->heap = value;
  return 0;
}

// The three pointers can be handed back to n7qMemorySetUserAllocator later to restore this
// allocator.
N7Q_APPCALL int32_t n7qMemoryGetUserAllocator(UserAllocator* out) {
  if (!out) {
    SetError(kDev, kMemErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  MemoryThreadState* t = ThreadState();
  out->malloc = t->malloc;
  out->realloc = t->realloc;
  out->free = t->free;
  return 0;
}

// Applies to the calling thread only. Null restores the base functions; otherwise all three
// pointers are required, and an incomplete set changes nothing.
N7Q_APPCALL int32_t n7qMemorySetUserAllocator(const UserAllocator* in) {
  if (!in) {
    MemoryResetAllocator();
    return 0;
  }
  if (!in->malloc || !in->realloc || !in->free) {
    SetError(kDev, kMemErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  MemoryThreadState* t = ThreadState();
  if (t == &default_thread) return 1;
  t->malloc = in->malloc;
  t->realloc = in->realloc;
  t->free = in->free;
  return 0;
}

// Returns the start of the whole block, where the control structure lies, not the first byte of
// the region. An OS-direct heap has no block and so gives null.
N7Q_APPCALL void* n7qMemoryHeapAddress(int32_t heap) {
  if (!ValidHeap(heap)) {
    SetError(kDev, kMemErrBadArgument, kErrorLevelFailed);
    return nullptr;
  }
  if (!Heap(heap)->block) {
    SetError(kDev, kMemErrHeapState, kErrorLevelFailed);
    return nullptr;
  }
  return Heap(heap)->block;
}

N7Q_APPCALL int32_t n7qMemoryHeapCreate(int32_t heap) {
  if (!ValidHeap(heap)) {
    SetError(kDev, kMemErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  return GameHeapCreate(heap, !(Heap(heap)->flags & kHeapNoMsgOnFail));
}

// With a nonzero check a heap in use is refused and left as it was; with 0 it goes regardless, and
// pointers into it become invalid.
N7Q_APPCALL int32_t n7qMemoryHeapDestroy(int32_t heap, int32_t check) {
  if (!ValidHeap(heap)) {
    SetError(kDev, kMemErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  HeapRecord* h = Heap(heap);
  if (!h->binned && !h->stack) {
    SetError(kDev, kMemErrHeapState, kErrorLevelFailed);
    return 1;
  }
  bool empty;
  if (h->binned) {
    BinnedHeapStats s;
    BinnedHeapStatsGet(&s, h->binned);
    // Up to 4 bytes in use still count as empty. A stack heap, by contrast, must have its top back
    // at the base.
    empty = s.bytesInUse < 5;
  } else {
    empty = h->stack->top == h->stack->base;
  }
  if (empty || check == 0) {
    FreeHeapBlock(h);
    return 0;
  }
  if (!(h->flags & kHeapNoMsgOnFail))
    MemoryReport("Attempt to destroy non-empty heap %d (%d bytes used)", (int)heap, (int)(h->size - Available(h)));
  SetError(kDev, kMemErrHeapState, kErrorLevelFailed);
  return 1;
}
