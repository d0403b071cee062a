// The application stack is a fibre: FibreJoin runs it, and its first code records where the
// loader side of the thread was left, which is where the switching bridges go.
#include "bridge/stack_switch_run.h"

#include "bridge/app_stack.h"
#include "fibre/fibre.h"

static int AppStackFibre(void* userData, FibreRecord* fibre) {
  FibreRecord* loaderSide = fibre->caller;
  return AppStackEntry(static_cast<const AppStackStart*>(userData), loaderSide ? loaderSide->savedSp : 0);
}

int StackSwitchRunOnAppStack(StackSwitchEntry entry, void* argument, int32_t stackSize, void* stack,
                             uint8_t* made) {
  AppStackStart start = {entry, argument};
  // A stack the loader makes has a guard below it; one the application gives is its own.
  AppStackBlock own = {};
  if (!stack && stackSize > 0) {
    if (AppStackMake(&own, static_cast<uint32_t>(stackSize)) != 0) {
      if (made) *made = 0;
      return 0;
    }
    stack = reinterpret_cast<void*>(own.base);
  }
  FibreRecord* fibre = FibreCreate(AppStackFibre, stackSize, &start, stack, 0);
  if (made) *made = fibre != nullptr;
  if (fibre == nullptr) {
    AppStackRelease(&own);
    return 0;
  }
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  uintptr_t previousBase = r ? r->appStackBase : 0, previousTop = r ? r->appStackTop : 0;
  StackSwitchSetAppStack(fibre->stackBase, fibre->stackBase + static_cast<uint32_t>(fibre->stackSize));
  AppStackBlock* previousStack = AppStackSetCurrent(own.block ? &own : nullptr);
  int result = static_cast<int>(FibreJoin(fibre));
  AppStackSetCurrent(previousStack);
  StackSwitchSetAppStack(previousBase, previousTop);
  AppStackRelease(&own);
  StackSwitchRunFinished(result);
  return result;
}

int StackSwitchRunsOnFibre() { return 1; }
