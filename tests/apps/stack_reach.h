/* One frame that reaches a chosen depth past the end of the stack it runs on. */
#ifndef STACK_REACH_H
#define STACK_REACH_H

#include <stdint.h>

/* A frame whose lowest byte lies depth bytes below end (the stack's lowest address), written
   first, and then the rest of it upwards, as a large local array is filled: a guard below the
   stack that a large frame can step over is stepped over here, and whatever lies between is
   overwritten. The caller must be within the stack, above end. */
static int __attribute__((noinline)) StackReach(uintptr_t end, int depth) {
  volatile char here = 0;
  uintptr_t span = (uintptr_t)&here - (end - (uintptr_t)depth);
  volatile char frame[span];
  frame[0] = 1;
  for (uintptr_t i = 1; i < span; i++) frame[i] = (char)i;
  return frame[0] + here;
}

#endif
