/* Run after the launcher: reports the previous run's exit code and returns from its entry. */
#include "device_calls.h"

int AppMain(void) {
  int last = n7qDeviceGetInt(15);
  AppPrintInt("other: previous exit code ", last);
  n7qDeviceSetInt(15, last + 1);
  return 0;
}
