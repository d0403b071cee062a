// CPU facts of the ARM build (CMake puts this folder on the include path for N7Q_ARCH=arm).
#pragma once

#include <stdint.h>

// Stops in an attached debugger.
inline void ArchDebugBreak() { __asm__ volatile("bkpt #0"); }

// Offset of a thread_local variable from the thread pointer: the same for every thread,
// since the variable lives in the static TLS block; the fast bridges add it to the thread
// pointer themselves.
inline uint32_t ArchThreadPointerOffset(const void* variable) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(variable) -
                               reinterpret_cast<uintptr_t>(__builtin_thread_pointer()));
}

// Double arithmetic needs no attribute here to give exact IEEE results.
#define N7Q_DOUBLE_EXACT
