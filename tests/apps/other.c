/* Run after the launcher: reports the previous run's exit code and returns one more from its
   entry, which the support library makes the run's exit code. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  int last = n7qDeviceGetInt(15);
  AppPrintInt("other: previous exit code ", last);
  return last + 1;
}
