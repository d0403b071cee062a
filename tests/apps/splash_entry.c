/* Says that its entry runs, so that the splash test can tell what the screen showed before. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  n7qDebugOutputString("splash_entry: entry");
  return 0;
}
