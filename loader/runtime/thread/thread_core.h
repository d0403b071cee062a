// Thread core: the application's OS threads, locks and counting semaphores (the n7qThread
// extension), the handle pools they live in, the attach and detach of every thread's
// runtime state, and the end of the application's other threads when a run ends.
//
// Cancellation is cooperative: a thread is only ever marked detached or asked to cancel, and
// ends itself at its next locked entry into the loader; its yields return at once.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "n7q_abi.h"
#include "os/os_thread.h"
#include "thread/thread_local_record.h"

// Handle bases and the chunk size of the three pools.
enum : int32_t {
  kThreadIdBase = 4000,
  kLockIdBase = 5000,
  kSemaphoreIdBase = 6000,
  kHandleChunkSlots = 32,
};

// The extension's error codes (under the NameHash of "n7qThread").
enum : int32_t {
  kThreadErrorNoSuchId = 1,        // level 2; level 1: detached, the caller itself
  kThreadErrorCancelTwice = 3,     // level 1
  kThreadErrorOsFailed = 9,        // level 1: join, post or destroy failed in the OS
  kThreadErrorLockBusy = 1000,     // level 0, recorded by the OS layer
  kThreadErrorLockOwner = 1001,    // level 1
};

int ThreadCoreInit();
void ThreadCoreTerminate();

// What the thread core needs of the start-up above it, registered there at start-up.
struct ThreadHooks {
  // Leaves the application on the main thread, back to the run loop; does not return.
  void (*unwindToLoader)() = nullptr;
};
// NULL (or a NULL member): ending the main thread's application ends the process.
void ThreadSetHooks(const ThreadHooks* hooks);

// The caller's ThreadRecord; NULL when the core is not started or the caller is unknown.
ThreadRecord* ThreadCurrentRecord();
OsThreadId ThreadMainId();
// 1 when the thread count is above 1.
int ThreadHasOthers();
// 1 when the calling thread is registered with the core and has its runtime state.
int ThreadHasBookkeeping();
// 1 when the calling thread has been asked to cancel.
int ThreadCancelPending();
// What a thread id stands at, for tests that wait for a state rather than for a time:
// -1 when there is no such id, else kThreadState bits. Called with the application lock held.
enum : int { kThreadStateFinished = 1, kThreadStateJoinWaiting = 2 };
int ThreadIdState(int32_t id);
// Clears the calling thread's wake-posted byte before it waits.
void ThreadClearWakePosted();

// Wake threads waiting in a yield: one (at most one pending wake-up each), or every live one.
void ThreadWake(ThreadRecord* record);
void ThreadWakeAll();

// End bookkeeping of a thread, called without the application lock (the second form when
// an application thread's stack fibre has returned).
void ThreadFinish(uint32_t value);
void ThreadFinishFibre(uint32_t value);
// Runs the caller's exit callback once: directly (on its application stack), or through the
// call gate for a caller that does not hold the application lock.
void ThreadRunExitCallback();
void ThreadRunExitCallbackLocked();

// Ends the application from any thread, holding the application lock: cancels every other
// thread, then ends the caller as ThreadExit does (the main thread unwinds to the loader).
[[noreturn]] void ThreadEndApplication(uint32_t value);
// The same for a crash report, from the faulting thread: takes the lock unless that thread
// holds it (the fault came inside a runtime function).
[[noreturn]] void ThreadEndApplicationCrashed();
// After the entry has returned or unwound (main thread, lock not held): cancels the others
// unless the main thread ended itself through ThreadExit, and waits until all have finished.
void ThreadWaitForOthers();

// Calls function with count (at most 12) word arguments on the calling thread.
uint64_t CallWithArgs(const void* function, int count, ...);

// The n7qThread extension: its table (function addresses in table order), one flag word per
// entry (0x10 fast bridge allowed, 0x40 entered without the application lock) and init /
// terminate.
enum : uint32_t { kThreadExtEntryCount = 18 };
N7Q_EXT_TABLE_DECLARE(kThreadExtTable);
int ThreadExtInit();
void ThreadExtTerminate();

// The entries, in table order.
typedef int (N7Q_APPCALL* ThreadEntry)(uintptr_t userData);
N7Q_APPCALL int ThreadExtReserved();
N7Q_APPCALL int32_t ThreadGetError();
N7Q_APPCALL int32_t ThreadGetCount();
N7Q_APPCALL int32_t ThreadCreate(ThreadEntry entry, uintptr_t userData, void (*exitCallback)(), int32_t stackSize,
                                 void* stack);
N7Q_APPCALL int32_t ThreadGetCurrent();
[[noreturn]] N7Q_APPCALL void ThreadExit(uint32_t value);
N7Q_APPCALL int ThreadDetach(int32_t id);
N7Q_APPCALL int ThreadJoin(int32_t id, uint32_t* exitValue);
N7Q_APPCALL int ThreadCancel(int32_t id);
N7Q_APPCALL int32_t ThreadLockCreate();
N7Q_APPCALL int ThreadLockDestroy(int32_t id);
N7Q_APPCALL int ThreadLockAcquire(int32_t id, int32_t ms);
N7Q_APPCALL int ThreadLockRelease(int32_t id);
N7Q_APPCALL int32_t ThreadSemCreate(int32_t initialCount);
N7Q_APPCALL int ThreadSemDestroy(int32_t id);
N7Q_APPCALL int ThreadSemWait(int32_t id, int32_t ms);
N7Q_APPCALL int ThreadSemPost(int32_t id);
N7Q_APPCALL int ThreadSemGetValue(int32_t id, int32_t* count);
