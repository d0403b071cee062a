/* Ends through the device exit call with the code 200. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  n7qDebugOutputString("exit_code: leaving with 200");
  n7qDeviceExit(200);
  n7qDebugOutputString("exit_code: still running after exit");
  return 1;
}
