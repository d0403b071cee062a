#include "bridge/stack_switch_run.h"

namespace {
StackSwitchThreadHooks switch_thread_hooks;
}  // namespace

void StackSwitchSetThreadHooks(const StackSwitchThreadHooks* hooks) {
  switch_thread_hooks = hooks ? *hooks : StackSwitchThreadHooks{};
}

int AppStackEntry(const AppStackStart* start, uintptr_t loaderSideSp) {
  // Fresh application code: no switch into the loader is open on this stack. A run that
  // ended by unwinding from inside a runtime call left its own one behind.
  StackSwitchLeaveLoader();
  StackSwitchSaveAppSp(0);
  StackSwitchSetLoaderSp(loaderSideSp);
  int result = start->entry(start->argument);
  if (switch_thread_hooks.runExitCallback) switch_thread_hooks.runExitCallback();
  return result;
}

void StackSwitchRunFinished(int result) {
  StackSwitchLeaveLoader();
  StackSwitchSaveAppSp(0);
  bool mainThread = switch_thread_hooks.isMainThread == nullptr || switch_thread_hooks.isMainThread();
  if (!mainThread && switch_thread_hooks.finishFibre) switch_thread_hooks.finishFibre(result);
}
