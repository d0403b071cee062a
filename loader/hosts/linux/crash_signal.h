// Crash signal capture of loader_linux: SIGSEGV, SIGBUS, SIGFPE and SIGILL on an alternate stack.
#pragma once

#include <signal.h>
#include <stdint.h>

enum { kCrashSignalStackSize = 204800, kCrashBacktraceSize = 1024 };

// Gives the calling thread a fresh alternate stack and installs the process-wide handlers.
int HostCrashSignalInstall();
// Frees the calling thread's alternate stack, if it has one, and disables it.
void CrashSignalStackRelease();
void HostCrashSignal(int signalNumber, siginfo_t* info, void* context);
// Crash kind for a signal number; -1 for any other signal.
int CrashTypeForSignal(int signalNumber);
// Appends "frame %d: %s\n" lines for symbols[1..count-1] into out (size bytes, never past it).
void CrashFormatBacktrace(char* out, unsigned size, char** symbols, int count);
// Symbol texts of frames[0..count-1] without the heap: the address and its offset from the
// loader or from the running image (imageAddress, 0 for none); CrashFormatBacktrace's input.
char** CrashFrameSymbols(void* const* frames, int count, uintptr_t imageAddress);
