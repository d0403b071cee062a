// Crash roles of loader_wince.
#include "host/host_crash.h"

#include "extensions/wince_location.h"

// No crash capture in this host: nothing to write, no crash log.
void HostCrashWrite(int, const char*, uint32_t) {}

int HostCrashLogCreate(const char*) { return -1; }

void HostCrashLogClose(int) {}

void HostCrashExit(int status) { _Exit(status); }
