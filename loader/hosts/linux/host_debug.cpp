// Debug roles of loader_linux: debug output to standard output, written whole by the crash
// path's writer (every byte, retried when interrupted).
#include "host/host_debug.h"

#include "clib/strings.h"
#include "host/host_crash.h"

void HostDebugPrint(const char* text) {
  if (!text) return;
  HostCrashWrite(1, text, StrLen(text));
}
