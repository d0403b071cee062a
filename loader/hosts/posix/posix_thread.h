// The thread operations over POSIX threads that the POSIX hosts (loader_linux's, the test
// host's) put into their tables (host/host_thread.h gives each one's contract).
#pragma once

#include <stdint.h>

#include "host/host_thread.h"

// The caller provides the record's storage, and the other mutex calls work on that same record
// until PosixMutexDestroy.
int PosixMutexInit(HostMutexRecord* mutex);
void PosixMutexDestroy(HostMutexRecord* mutex);
int PosixMutexLock(HostMutexRecord* mutex, int32_t ms);
int PosixMutexUnlock(HostMutexRecord* mutex);
// Has no time limit to pass, unlike PosixMutexLock, and fills a table slot of its own.
int PosixMutexLockForever(HostMutexRecord* mutex);
int PosixSemaphoreInit(HostSemaphoreRecord* semaphore, int32_t count);
void PosixSemaphoreDestroy(HostSemaphoreRecord* semaphore);
int PosixSemaphoreWait(HostSemaphoreRecord* semaphore, int32_t ms);
int PosixSemaphorePost(HostSemaphoreRecord* semaphore);
// Only a snapshot: another thread may wait or post before the caller looks at the result, so it
// can't promise that a following wait won't block.
int32_t PosixSemaphoreCount(HostSemaphoreRecord* semaphore);
// One key serves all threads, but each thread sees its own value under it.
uint32_t PosixTlsKeyCreate();
void PosixTlsKeyDelete(uint32_t key);
void* PosixTlsGet(uint32_t key);
void PosixTlsSet(uint32_t key, void* value);
// The returned number is the handle that PosixThreadJoin takes. A stack passed in must stay
// allocated until the thread has ended.
uintptr_t PosixThreadCreate(void* (*start)(void* argument), void* argument, void* stack, uint32_t size);
// A POSIX thread can be joined only once; its handle must not be used afterwards.
int PosixThreadJoin(uintptr_t thread);
void PosixThreadExit();
uintptr_t PosixThreadSelf();
// POSIX systems refuse thread stacks below a minimum, so compare a size with this before giving it
// to PosixThreadCreate.
uint32_t PosixThreadMinimumStack();

// The table of a POSIX host around its own per-thread crash capture.
#define N7Q_POSIX_THREAD_OPS(signalStackCreateFn, signalStackFreeFn)                          \
  {                                                                                           \
    .signalStackCreate = signalStackCreateFn, .signalStackFree = signalStackFreeFn,           \
    .mutexInit = PosixMutexInit, .mutexDestroy = PosixMutexDestroy, .mutexLock = PosixMutexLock, \
    .mutexUnlock = PosixMutexUnlock, .mutexLockForever = PosixMutexLockForever,                  \
    .semaphoreInit = PosixSemaphoreInit,                                                       \
    .semaphoreDestroy = PosixSemaphoreDestroy, .semaphoreWait = PosixSemaphoreWait,            \
    .semaphorePost = PosixSemaphorePost, .semaphoreCount = PosixSemaphoreCount,                \
    .tlsKeyCreate = PosixTlsKeyCreate, .tlsKeyDelete = PosixTlsKeyDelete, .tlsGet = PosixTlsGet, \
    .tlsSet = PosixTlsSet, .threadCreate = PosixThreadCreate, .threadJoin = PosixThreadJoin,   \
    .threadExit = PosixThreadExit, .threadSelf = PosixThreadSelf,                              \
    .threadMinimumStack = PosixThreadMinimumStack, .foreignThreadEnter = nullptr,               \
    .foreignThreadLeave = nullptr,                                                             \
  }
