/* Test image: calls the runtime through each import kind and reports what came back.
   BL imports: the calls below; data-pointer import: the function pointer table. */
#include "sdk/n7q_app.h"

uint32_t (*volatile to_net)(uint32_t) = n7qSocketHostToNet32;  /* data-pointer import */
int answers[2] = {7, 35};                                        /* data part when split */
const char* volatile banner = "calls: start";                    /* pointer relocation */

int AppMain(void) {
  n7qDebugOutputString(banner);
  AppPrintInt("calls: htonl(0x01020304) low byte ", (int)(to_net(0x01020304u) & 0xFF));
  AppPrintInt("calls: sum ", answers[0] + answers[1]);
  AppPrintInt("calls: gl unused ", n7qGLUnused());
  n7qDebugOutputString("calls: done");
  n7qDeviceExit(answers[0] * 6);
  return 42;
}
