// Platform, device, memory, clock, yield and thread roles of loader_wince. Until the Windows
// CE layer lands, each role fails or offers nothing; memory and text output use the
// standard C library, which the Windows CE runtime has too.
#include <stdio.h>
#include <stdlib.h>

#include "host/host_memory.h"
#include "host/host_platform.h"
#include "host/host_thread.h"
#include "host/host_time.h"
#include "host/host_yield.h"
#include "wince_least.h"

// ---- Platform and device ----
int HostPlatformInit() {
  HostDebugPrint("loader_wince: this build has no Windows CE platform layer yet; nothing can run\n");
  return 1;
}
void HostPlatformTerminate() {}
int HostDeviceInit() { return 1; }
void HostDeviceTerminate(uint32_t) {}
void HostApplyConfig() {}
int HostDeviceGetInt(int) { return WinceRefuse(kErrDevice); }
const char* HostDeviceGetString(int) {
  WinceRefuse(kErrDevice);
  return "";
}
void HostDeviceKeepAwake(int, int) {}
void HostDeviceNotify(int, int) {}
void HostYieldWake() {}

// No dialog: the text is shown and the reporter continues, as a console prompt does at the
// end of its input.
int HostErrorPrompt(int, const char* text) {
  HostDebugPrint(text ? text : "");
  HostDebugPrint("\n");
  return 0;
}
void HostDebugPrint(const char* text) {
  if (!text) return;
  fputs(text, stdout);
  fflush(stdout);
}
void HostExit(int status) { exit(status); }
// No crash capture in this host: nothing to write, no crash log.
void HostCrashWrite(int, const char*, uint32_t) {}
int HostCrashLogCreate(const char*) { return -1; }
void HostCrashLogClose(int) {}
void HostCrashExit(int status) { _Exit(status); }
uint32_t HostRandomWord() { return 0; }
// No opener in this host yet: nothing is started.
int HostExec(const char*) { return 1; }

int HostCurrentFolder(char* out, uint32_t size) {
  if (out && size) out[0] = 0;
  return 1;
}
int HostFolderWritable(const char*) { return 0; }
const char* HostHomeFolder() { return nullptr; }
// This build always has its window: N7Q_HEADLESS is not read.
int HostHeadlessRequested() { return 0; }
int HostCacheFlush(void*, uint32_t) { return 1; }

// ---- Memory ----
void* HostMemoryAlloc(uint32_t size) { return malloc(size); }
void* HostMemoryRealloc(void* block, uint32_t size) { return realloc(block, size); }
void HostMemoryFree(void* block) { free(block); }
// No page protection yet, so no guarded blocks.
void* HostMemoryAlignedAlloc(uint32_t, uint32_t) { return nullptr; }
void HostMemoryAlignedFree(void*) {}
int HostMemoryProtect(void*, uint32_t, uint32_t) { return 1; }

// ---- Clock and yield ----
int HostTimerInit() { return 1; }
void HostTimerTerminate() {}
int HostTimerGetInt(int property) {
  if (property == 0) return 0;  // no clock
  return WinceRefuse(kErrTimer);
}
int64_t HostTimerGetTicks() { return 0; }
int64_t HostTimeUtcMs() { return -1; }
int64_t HostTimeLocalOffsetMs() { return 0; }
void HostPollEvents(int64_t) {}
void HostSleepSlice(int, int64_t) {}

// ---- Threads: no OS objects can be made ----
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
