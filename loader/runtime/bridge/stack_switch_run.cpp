#include "bridge/stack_switch_run.h"

static StackSwitchThreadHooks gThreadHooks;

void StackSwitchSetThreadHooks(const StackSwitchThreadHooks* hooks) {
  gThreadHooks = hooks ? *hooks : StackSwitchThreadHooks{};
}

int AppStackEntry(const AppStackStart* start, uintptr_t loaderSideSp) {
  // Fresh application code: no switch into the loader is open on this stack. A run that
  // ended by unwinding from inside a runtime call left its own one behind.
  StackSwitchLeaveLoader();
  StackSwitchSaveAppSp(0);
  StackSwitchSetLoaderSp(loaderSideSp);
  int result = start->entry(start->argument);
  if (gThreadHooks.runExitCallback) gThreadHooks.runExitCallback();
  return result;
}

void StackSwitchRunFinished(int result) {
  StackSwitchLeaveLoader();
  StackSwitchSaveAppSp(0);
  bool mainThread = gThreadHooks.isMainThread == nullptr || gThreadHooks.isMainThread();
  if (!mainThread && gThreadHooks.finishFibre) gThreadHooks.finishFibre(result);
}
