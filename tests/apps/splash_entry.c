/* Says that its entry runs, so that the splash test can tell what the screen showed before, and
   how long the loader had been running by its own timer (started before the splash went up). */
#include "sdk/n7q_app.h"

int AppMain(void) {
  AppPrintInt("splash_entry: timer ms ", (int)n7qTimerGetMs());
  n7qDebugOutputString("splash_entry: entry");
  return 0;
}
