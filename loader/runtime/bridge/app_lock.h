// The application lock, which serialises application threads inside the loader, and the
// bookkeeping done on every locked or switching entry into a runtime function.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"

extern "C" {
// 0 = free, 1 = held, 2 = held and others may be waiting. Changed only by atomic exchange;
// the inline-locking bridges exchange it themselves.
extern volatile uint32_t gAppLockWord;
// 0 until the application creates its first thread (read by the inline-locking bridges too).
extern uint8_t gAppLockEnabled;
}

// Creates the semaphore and frees the word (thread core init). 0 ok, 1 out of memory.
int AppLockCreate();
void AppLockDestroy();
// Set by the application's first thread creation; cleared when the thread core stops.
void AppLockSetEnabled(uint8_t enabled);
uint8_t AppLockEnabled();

// 1 while the calling thread holds the lock. Kept per thread wherever the lock is taken or
// given back (the inline-locking bridges too, through the offset below), so that code which
// cannot know how it was reached (the end of a crash) asks instead of guessing.
int AppLockHeldByCaller();
extern "C" {
// Offset from the thread pointer to the calling thread's held flag (a byte).
extern uint32_t gAppLockHeldTlsOffset;
}

// AppLockAcquire / AppLockRelease (host/host_upcalls.h) take / give back the lock when it is
// enabled; no effect otherwise.
// The same without the enabled test.
void AppLockAcquireRaw();
extern "C" void AppLockReleaseRaw();
// The contended paths: mark the word 2 and sleep until it is free / post one sleeper.
extern "C" void AppLockAcquireContended();
void AppLockWait();
extern "C" void AppLockPost();

// Ends the calling thread when the thread core says its cancellation is due (ThreadExit(0)).
// Installed by the thread core; without it a cancel request is not acted on.
void ApiSetCancelExit(void (*exitThread)(uint32_t value));

extern "C" {
// Entry / exit bookkeeping of the switching bridges (lock: non-zero for the locked core).
// The current runtime function is kept in the ThreadRuntimeState of the thread's
// ThreadLocalRecord.
void ApiEnter(int lock, void* function);
void ApiLeave(int lock);
// ApiEnter split for the switching bridges: the first part runs on the application stack
// and does only what cannot block; it returns 0 when the entry is complete, else flags
// (kApiEnterContended, kApiEnterCancel) for ApiEnterFinish, run on the loader stack.
uint32_t ApiEnterBegin(int lock, void* function);
void ApiEnterFinish(uint32_t flags, void* function);
}
enum : uint32_t { kApiEnterContended = 1, kApiEnterCancel = 2 };
// Around every call from the loader into application code.
void CallbackEnter();
void CallbackLeave();
