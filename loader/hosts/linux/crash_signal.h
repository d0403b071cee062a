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
// Appends "frame %d: %s\n" lines for symbols[0..count-1] into out (size bytes, never past it).
void CrashFormatBacktrace(char* out, unsigned size, char** symbols, int count);
// The frames of the interrupted code, from what the unwinder gave inside the handler (frames,
// count): the faulting instruction pc first (when known), then whatever the unwinder found
// beyond handlerReturn, the signal's return trampoline. Into out (room for count + 1, at most
// 30); gives how many.
int CrashInterruptedFrames(void* const* frames, int count, void* handlerReturn, void* pc, void** out);
// Symbol texts of frames[0..count-1] without the heap: the address and its offset from the
// loader or from the running image (from imageAddress up to imageEnd; 0 for none);
// CrashFormatBacktrace's input.
char** CrashFrameSymbols(void* const* frames, int count, uintptr_t imageAddress, uintptr_t imageEnd);
