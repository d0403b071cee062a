// Platform and device roles of loader_wince. Until the Windows CE layer lands, each role fails
// or offers nothing; text output uses the standard C library, which the Windows CE runtime
// has too.
#include <stdio.h>
#include <stdlib.h>

#include "host/host_platform.h"
#include "wince_least.h"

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
