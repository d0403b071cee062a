// Host build: there are no fibres; the entry runs on the calling stack, which is then both
// the application and the loader side.
#include "bridge/stack_switch_run.h"

int StackSwitchRunOnAppStack(StackSwitchEntry entry, void* argument, int32_t stackSize, void* stack,
                             uint8_t* made) {
  (void)stackSize;
  (void)stack;
  if (made) *made = 1;
  AppStackStart start = {entry, argument};
  int result = AppStackEntry(&start, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  StackSwitchRunFinished(result);
  return result;
}

int StackSwitchRunsOnFibre() { return 0; }
