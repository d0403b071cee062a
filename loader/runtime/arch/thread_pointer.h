// The thread pointer of the architecture (arch/<arch>/thread_pointer_<arch>.cpp).
#pragma once

#include <stdint.h>

// Offset of a static thread-local variable of the calling thread from its thread pointer: the
// same for every thread. 0 where the fast bridges do not exist (the x86 build).
uint32_t ThreadPointerOffsetOf(const void* thread_local_variable);
