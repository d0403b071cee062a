// Crash roles: the crash path's output and end.
#pragma once

#include <stdint.h>

// The crash path's output, safe to call inside a signal handler: text to standard output
// (fd 1) or to a crash log that HostCrashLogCreate made at hostPath (-1 when it cannot be
// made; a host without crash capture makes none).
void HostCrashWrite(int fd, const char* text, uint32_t length);

int HostCrashLogCreate(const char* hostPath);

void HostCrashLogClose(int fd);

// Ends the process at once, from inside a signal handler (no exit handlers run).
[[noreturn]] void HostCrashExit(int status);
