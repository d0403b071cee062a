// The crash report of CPU exceptions in application code.
#pragma once

// Crash kinds handed over by the host's crash handler.
enum CrashType { kCrashMemory = 1, kCrashFloatingPoint = 2, kCrashIllegalInstruction = 3 };

// Returns only when the loader does not handle the exception (the host then lets the
// fault take its ordinary course).
void CrashReport(int crashType, void* codeAddress, void* faultAddress, const char* backtrace);
