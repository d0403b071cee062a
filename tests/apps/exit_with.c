/* Ends through the device exit call with the code [Exit] code names (1 when it names none). */
#include "sdk/n7q_app.h"

int AppMain(void) {
  int32_t code = 1;
  if (n7qConfigGetInt("Exit", "code", &code) != 0) code = 1;
  AppPrintInt("exit_with: leaving with ", code);
  n7qDeviceExit(code);
  n7qDebugOutputString("exit_with: still running after exit");
  return 1;
}
