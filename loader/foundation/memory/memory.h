// Memory module: the application's eight game heaps, the per-thread current heap and
// allocator, the loader's own heap, OS allocation wrappers with the out-of-memory flag, and
// guarded OS blocks whose first and last pages are inaccessible.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "module_state.h"
#include "host/host_upcalls.h"
#include "n7q_abi.h"

struct BinnedHeap;
struct StackHeap;
struct OsMutex;

enum : int32_t {
  kMemoryHeapCount = 8,
  kMemoryStateBlockId = kStateBlockMemory,
  kGuardPageSize = 4096,
};

// Error codes of the Memory device (9).
enum : int32_t {
  kMemErrBadArgument = 1,
  kMemErrNotOwned = 1000,
  kMemErrOutOfMemory = 1001,
  kMemErrHeapState = 1002,  // not created, created already, or not empty
};

// Bits of the MemFlags%d settings.
enum HeapFlags : uint32_t {
  kHeapNoMsgOnFail = 1,
  kHeapUseStackAllocator = 2,
  kHeapInactive = 4,
  kHeapOsDirect = 8,
};

enum MemoryProperty : int32_t {
  kMemPropCurrentHeap = 0,
  kMemPropHeapSize = 1,
  kMemPropFreeBytes = 2,
  kMemPropUsedBytes = 3,
  kMemPropLargestFree = 4,
  kMemPropFlags = 5,
};

struct HeapRecord {
  int32_t size;  // bytes, a multiple of 4
  void* block;   // the guarded OS block holding the heap, null when not created
  uint32_t flags;
  BinnedHeap* binned;
  StackHeap* stack;
};

// Allocator functions as the application calls them.
typedef void*(N7Q_APPCALL* UserMallocFn)(uint32_t size);
typedef void*(N7Q_APPCALL* UserReallocFn)(void* block, uint32_t size);
typedef void(N7Q_APPCALL* UserFreeFn)(void* block);

// The record the application passes in and gets back.
struct UserAllocator {
  UserMallocFn malloc;
  UserReallocFn realloc;
  UserFreeFn free;
};

struct MemoryThreadState {
  int32_t heap;  // current heap 0-7
  UserMallocFn malloc;
  UserReallocFn realloc;
  UserFreeFn free;
};

struct GuardedBlock {
  uint8_t* base;   // start of the leading guard page
  uint32_t total;  // bytes, both guard pages included
  char* name;      // own copy
  GuardedBlock* next;
};

struct MemoryState {
  BinnedHeap* loaderHeap;
  OsMutex* loaderHeapLock;
  HeapRecord heaps[kMemoryHeapCount];
  int32_t noMsgOnFail;
  int32_t createdTotal;  // bytes of game heaps created this run
  uint8_t outOfMemory;
  uint32_t threadKey;  // TlsKey of MemoryThreadState
  GuardedBlock* guarded;
};

MemoryState* MemoryStateGet();

// Loader heap: one binned heap whose first region has the host's loaderHeapBytes
// (host/host_traits.h) and which grows by chaining OS chunks.
int LoaderHeapInit();
void LoaderHeapTerminate();
// Zero-filled; null (after its message) when memory is exhausted.
void* LoaderHeapAlloc(uint32_t size);
void* LoaderHeapRealloc(void* block, uint32_t size);
void LoaderHeapFree(void* block);
// After a fault on this thread: gives the heap's lock back when this thread holds it (a fault
// inside a heap operation), so that ending the run can still allocate and free; no effect
// when another thread or none holds it.
void LoaderHeapLockRecover();

// OS allocation wrappers (n7qMallocOS in host/host_upcalls.h): every failure sets the out-of-memory flag; show asks for the
// message.
void* n7qReallocOS(void* block, uint32_t size, int show);
uint8_t MemoryOutOfMemoryFlag();
void MemoryOutOfMemoryFlagClear();
void MemoryOutOfMemoryFlagSet();
// Bytes of the game heaps created this run (read by the start-up's low-memory message).
int32_t MemoryCreatedHeapsTotal();

// Guarded blocks: size rounded up to pages, one inaccessible page on each side.
void* n7qMallocOSGuarded(uint32_t size, const char* name, int show);
void GuardedFree(void* block);
// The block whose extent widened by one page on each side contains address, or null.
GuardedBlock* GuardedFind(uintptr_t address);
// Reserved blocks, on a host with reserved address space (HostTraits reserve): size rounded
// up to pages, committed at the top of a reservation whose room bytes below (rounded up to
// pages) and one page above are never committed; listed with the guarded blocks, so that
// GuardedFind names a fault anywhere in the reservation. NULL on failure or without such a
// host (the out-of-memory flag set, and the message when show is given).
void* n7qMallocOSReserved(uint32_t size, uint32_t room, const char* name, int show);
void ReservedFree(void* block);
// Readable, writable and executable guarded block named "Code" (no message on failure).
void* MemoryCodeAlloc(uint32_t length);
void MemoryCodeFree(void* block);
// protection: 1 read, 2 write, 4 execute, 0 none. 0 success; null or zero length gives 1.
int MemoryProtect(void* address, uint32_t length, uint32_t protection);

// Module row and the per-thread state.
int MemoryInit();
void MemoryTerminate();
void MemoryThreadAttach();
void MemoryThreadDetach();
void MemoryResetAllocator();
int GameHeapCreate(int32_t heap, int show);
int32_t GameHeapLargestFree(int32_t heap);

// Exports.
N7Q_APPCALL void* n7qMalloc(uint32_t size);
N7Q_APPCALL void* n7qRealloc(void* block, uint32_t size);
N7Q_APPCALL void n7qFree(void* block);
N7Q_APPCALL void* n7qMallocBase(uint32_t size);
N7Q_APPCALL void* n7qReallocBase(void* block, uint32_t size);
N7Q_APPCALL void n7qFreeBase(void* block);
N7Q_APPCALL int32_t n7qMemoryGetInt(int32_t property);
N7Q_APPCALL int32_t n7qMemorySetInt(int32_t property, int32_t value);
N7Q_APPCALL int32_t n7qMemoryGetUserAllocator(UserAllocator* out);
N7Q_APPCALL int32_t n7qMemorySetUserAllocator(const UserAllocator* in);
N7Q_APPCALL void* n7qMemoryHeapAddress(int32_t heap);
N7Q_APPCALL int32_t n7qMemoryHeapCreate(int32_t heap);
N7Q_APPCALL int32_t n7qMemoryHeapDestroy(int32_t heap, int32_t check);

// Every message of this module goes through MemoryReport (formatted as ReportError formats,
// then the debug break). Tests may install a sink that receives the formatted text instead.
typedef void (*MemoryReportSink)(const char* text);
void MemoryReportSinkSet(MemoryReportSink sink);
void MemoryReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Calls into application code from this module (the user allocator hooks) go through here.
uintptr_t MemoryAppCall(const void* function, uintptr_t a1, uintptr_t a2);

// What the Memory module needs of the runtime above it, registered there at start-up.
struct MemoryHooks {
  // A thunk through which an application calls function (result of result_bytes, fast
  // entry); NULL when none can be made.
  void* (*appCallable)(const void* function, int result_bytes) = nullptr;
  // Calls an application function with two arguments, the application lock given up.
  uintptr_t (*appCall)(const void* function, uintptr_t a1, uintptr_t a2) = nullptr;
  // Free memory in bytes, as the Device module reports it.
  int (*freeMemoryBytes)() = nullptr;
};
// NULL (or a NULL member) leaves nothing to call: no thunk, no call, -1 bytes.
void MemorySetHooks(const MemoryHooks* hooks);
void* MemoryAppCallable(const void* function, int result_bytes);
int MemoryFreeBytes();
// The device's memory in bytes as the host reports it, 0 when it does not know: no heap or
// stack larger than this is made.
uint64_t MemoryDeviceBytes();
