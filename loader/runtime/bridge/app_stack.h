// The memory of an application stack, with a guard below it: where the host reserves address
// space, the top of a reservation whose room below is never committed (a reserved block named
// "Stack"), so that running off the stack faults at once however far one frame reaches, and
// writes nothing; where it only protects memory, inaccessible guard pages (a guarded block
// named "Stack"); elsewhere a zone of canary words that the loader checks whenever
// application code returns to it and when the stack's run ends.
#pragma once

#include <stdint.h>

struct AppStackBlock {
  void* block;         // what the allocator gave
  uintptr_t base;      // lowest usable address
  uint32_t size;       // usable bytes
  uint8_t guarded;     // it faults by itself (guard pages or a reservation); no canary
  uint8_t reserved;    // in reserved address space
  uint8_t overflowed;  // the canary was found written: reported once, the block is kept
};

enum : uint32_t {
  kAppStackCanaryBytes = 4096,
  // Checked at every return from application code: an overflow reaches these words first.
  kAppStackCanaryNearBytes = 256,
  // Never committed below a stack in reserved address space: a frame reaching further than
  // this past the end lands beyond it.
  kAppStackReserveRoom = 65536,
};

// A stack of size usable bytes; 0 when made, 1 when the memory cannot be had.
int AppStackMake(AppStackBlock* stack, uint32_t size);
// 1 when the stack has run into its canary zone. The first finding is reported; with
// endRun the application is then ended as a crash would end it. near checks only the words
// next to the stack (the cheap check), else the whole zone.
int AppStackCheck(AppStackBlock* stack, bool near, bool endRun);
// Checks the whole zone, then frees the stack, unless it overflowed: the allocator's own
// records below it may be damaged, so it is left alone.
void AppStackRelease(AppStackBlock* stack);

// The calling thread's application stack while it runs (NULL when the loader did not make it);
// gives the one it replaces.
AppStackBlock* AppStackSetCurrent(AppStackBlock* stack);
// At a return from application code into the loader: the near check of the calling thread's
// stack, which ends the application when it overflowed.
void AppStackCheckReturn();
// Replaces what ends the application after an overflow found at a return from application
// code (NULL: ThreadEndApplication with the run's exit code); for tests.
void AppStackSetOverflowEnd(void (*end)());
