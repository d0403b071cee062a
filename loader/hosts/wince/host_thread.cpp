// Thread roles of loader_wince: no OS objects can be made (the host's traits say it has no
// threads for the loader's own objects).
#include "host/host_platform.h"
#include "host/host_thread.h"

int HostThreadSignalStackCreate() { return 1; }
void HostThreadSignalStackFree() {}
int HostMutexInit(HostMutexRecord*) { return 1; }
void HostMutexDestroy(HostMutexRecord*) {}
int HostMutexLock(HostMutexRecord*, int32_t) { return kHostWaitFailed; }
int HostMutexUnlock(HostMutexRecord*) { return 1; }
int HostSemaphoreInit(HostSemaphoreRecord*, int32_t) { return 1; }
void HostSemaphoreDestroy(HostSemaphoreRecord*) {}
int HostSemaphoreWait(HostSemaphoreRecord*, int32_t) { return kHostWaitFailed; }
int HostSemaphorePost(HostSemaphoreRecord*) { return 1; }
int32_t HostSemaphoreCount(HostSemaphoreRecord*) { return 0; }
uint32_t HostTlsKeyCreate() { return 0; }
void HostTlsKeyDelete(uint32_t) {}
void* HostTlsGet(uint32_t) { return nullptr; }
void HostTlsSet(uint32_t, void*) {}
uintptr_t HostThreadCreate(void* (*)(void*), void*, void*, uint32_t) { return 0; }
int HostThreadJoin(uintptr_t) { return 1; }
// No thread is ever created here, so only the main thread could get here: end the process.
void HostThreadExit() { HostExit(1); }
uintptr_t HostThreadSelf() { return 0; }
uint32_t HostThreadMinimumStack() { return 0; }
