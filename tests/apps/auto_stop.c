/* Yields until the loader asks it to quit (AutoStop), then exits with 3. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  for (int i = 0; i < 1000; ++i) {
    if (n7qDeviceQuitRequested()) {
      AppPrintInt("auto_stop: quit requested after yields: ", i);
      n7qDeviceExit(3);
    }
    n7qDeviceYield(20);
  }
  n7qDebugOutputString("auto_stop: never asked to quit");
  return 9;
}
