// The parts of running an application stack shared by the fibre and the host versions.
#pragma once

#include "bridge/stack_switch.h"

struct AppStackStart {
  StackSwitchEntry entry;
  void* argument;
};

// First code on the new stack: no switch open (inLoader 0, appSp 0), loaderSp :=
// loaderSideSp (published), the entry, then the thread's exit callback. Returns the entry's
// result.
int AppStackEntry(const AppStackStart* start, uintptr_t loaderSideSp);
// After the application stack's run (also one abandoned mid-call): no switch open; a thread
// other than the main one finishes its fibre.
void StackSwitchRunFinished(int result);
