/* What an application does while it is asked to quit ([Spin] mode): spin, a loop that never
   yields; deaf, yields but never looks at the quit request; else yields until asked to quit,
   then exits with 3. Each says so once before its loop. */
#include "sdk/n7q_app.h"

static int Same(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

int AppMain(void) {
  char mode[64];
  if (n7qConfigGetString("Spin", "mode", mode) != 0) mode[0] = 0;
  if (Same(mode, "spin")) {
    n7qDebugOutputString("spin: spinning");
    for (volatile unsigned turns = 0;; turns++) {
    }
  }
  if (Same(mode, "deaf")) {
    n7qDebugOutputString("spin: yielding, deaf to quit");
    for (;;) n7qDeviceYield(20);
  }
  n7qDebugOutputString("spin: yielding until asked to quit");
  while (!n7qDeviceQuitRequested()) n7qDeviceYield(20);
  n7qDebugOutputString("spin: asked to quit");
  n7qDeviceExit(3);
  return 1;
}
