/* Queues "other" (no extension given) to run after it, then exits with 7. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  AppPrintInt("launcher: launch result ", n7qDeviceLaunch("other", 0, 0));
  n7qDeviceExit(7);
  return 0;
}
