// Host build: loader and "application" are the same x86 code on one stack, so the gate is a
// plain call.
#include "bridge/call_gate.h"

extern "C" uint64_t AppCallGate(const void* function, uint32_t a1, uint32_t a2, uint32_t a3,
                                uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7) {
  typedef uint64_t (*Call7)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
  return reinterpret_cast<Call7>(const_cast<void*>(function))(a1, a2, a3, a4, a5, a6, a7);
}
