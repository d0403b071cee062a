// The call gate: the one way loader code calls application code on an application thread.
#pragma once

#include <stdint.h>

extern "C" {
// Calls function(a1 ... a7) with the base procedure call standard on the application stack
// of the thread's last switch into the loader (or in place when StackSwitch is off) and
// returns r0:r1. The gate does not touch the application lock.
uint64_t AppCallGate(const void* function, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                     uint32_t a5, uint32_t a6, uint32_t a7);
}
