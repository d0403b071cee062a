/* Runs after a crashed image: reports the crash code and the exit code it left. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  AppPrintInt("crash_next: last crash code ", n7qDeviceGetInt(23));
  AppPrintInt("crash_next: last exit code ", n7qDeviceGetInt(15));
  n7qDeviceExit(7);
  return 0;
}
