/* Test image: calls the runtime through each import kind and reports what came back.
   BL imports: the calls below; data-pointer import: the function pointer table. */
#include "sdk/n7q_app.h"

int (*volatile exists)(const char*) = n7qFileCheckExists;      /* data-pointer import */
int answers[2] = {7, 35};                                        /* data part when split */
const char* volatile banner = "calls: start";                    /* pointer relocation */

int AppMain(void) {
  n7qDebugOutputString(banner);
  AppPrintInt("calls: n7q.wqt exists ", exists("n7q.wqt"));
  AppPrintInt("calls: nothing.txt exists ", exists("nothing.txt"));
  AppPrintInt("calls: sum ", answers[0] + answers[1]);
  AppPrintInt("calls: gl unused ", n7qGLUnused());
  n7qDebugOutputString("calls: done");
  n7qDeviceExit(answers[0] * 6);
  return 42;
}
