/*
 * Runs an application entry and passes on its result, calling optional thread hooks at exit and
 * finish.
 */
#include "bridge/stack_switch_run.h"

static StackSwitchThreadHooks gThreadHooks;

void StackSwitchSetThreadHooks(const StackSwitchThreadHooks* hooks) {
  gThreadHooks = hooks ? *hooks : StackSwitchThreadHooks{};
}

int AppStackEntry(const AppStackStart* start, uintptr_t loaderSideSp) {
  StackSwitchSetLoaderSp(loaderSideSp);
  int result = start->entry(start->argument);
  if (gThreadHooks.runExitCallback) gThreadHooks.runExitCallback();
  return result;
}

void StackSwitchRunFinished(int result) {
  // Without an isMainThread hook the thread counts as the main one, so finishFibre is skipped.
  bool mainThread = gThreadHooks.isMainThread == nullptr || gThreadHooks.isMainThread();
  if (!mainThread && gThreadHooks.finishFibre) gThreadHooks.finishFibre(result);
}
