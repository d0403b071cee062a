// CPU facts of the 32-bit x86 build (CMake puts this folder on the include path for
// N7Q_ARCH=host).
#pragma once

#include <stdint.h>

// Stops in an attached debugger.
inline void ArchDebugBreak() { __asm__ volatile("int3"); }

// No fast bridge reads the thread pointer in this build.
inline uint32_t ArchThreadPointerOffset(const void*) { return 0; }

// The x87 registers would compute in 80 bits; doing the double arithmetic in SSE registers
// gives the same digits as the ARM build.
#define N7Q_DOUBLE_EXACT __attribute__((target("sse2,fpmath=sse")))
