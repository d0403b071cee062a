// Platform and device roles until the SDL start-up and device information land: each answers
// success or its neutral value so that the start-up and the device core can run.
#include "host/host_platform.h"
#include "host/host_upcalls.h"

#include <stdlib.h>
#include <unistd.h>

int HostPlatformInit() { return 0; }
void HostPlatformTerminate() {}

int HostDeviceInit() { return 0; }
void HostDeviceTerminate(uint32_t) {}
void HostApplyConfig() {}
int HostDeviceGetInt(int) {
  SetError(kErrDevice, 1, kErrorLevelRejected);
  return -1;
}
const char* HostDeviceGetString(int) {
  SetError(kErrDevice, 1, kErrorLevelRejected);
  return "";
}
void HostDeviceKeepAwake(int, int) {}
void HostDeviceNotify(int, int) {}
void HostYieldWake() {}


void HostDebugPrint(const char* text) {
  if (!text) return;
  size_t n = 0;
  while (text[n]) n++;
  while (n > 0) {
    ssize_t w = write(1, text, n);
    if (w <= 0) return;
    text += w;
    n -= (size_t)w;
  }
}

void HostExit(int status) { exit(status); }

uint32_t HostRandomWord() { return 0; }

int HostExec(const char*) { return 1; }
