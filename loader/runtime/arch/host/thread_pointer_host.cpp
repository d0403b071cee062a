// Host build: no fast bridge reads the thread pointer.
#include "arch/thread_pointer.h"

uint32_t ThreadPointerOffsetOf(const void*) { return 0; }
