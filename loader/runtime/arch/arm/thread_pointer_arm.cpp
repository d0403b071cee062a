#include "arch/thread_pointer.h"

// Unsigned wraparound keeps the distance usable when the variable lies below the thread pointer.
uint32_t ThreadPointerOffsetOf(const void* thread_local_variable) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(thread_local_variable) -
                               reinterpret_cast<uintptr_t>(__builtin_thread_pointer()));
}
