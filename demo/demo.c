/* The bundled demo: greets through the runtime, shows that its calls reach the loader,
   and ends with exit code 42. */
#include "sdk/n7q_app.h"

int counter = 3;              /* in the data part of a split image */
const char* greeting = "Hello from the n7q demo application";  /* a word the loader rebases */

int AppMain(void) {
  n7qDebugOutputString(greeting);
  char line[64];
  line[0] = 0;
  AppAppend(line, "demo: counter ");
  AppAppendInt(line, counter * 14);
  n7qDebugOutputString(line);
  n7qDebugOutputString("demo: exiting with code 42");
  n7qDeviceExit(42);
  return 42;
}
