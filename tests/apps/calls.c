/* Test image: calls the runtime through each import kind and reports what came back.
   BL imports: the calls below; data-pointer import: the function pointer table. */
#include "sdk/n7q_app.h"

void* (*volatile allocate)(uint32_t) = n7qMalloc;               /* data-pointer import */
int answers[2] = {7, 35};                                        /* data part when split */
const char* volatile banner = "calls: start";                    /* pointer relocation */

int AppMain(void) {
  n7qDebugOutputString(banner);
  int* block = allocate(64);
  AppPrintInt("calls: allocated ", block != 0);
  if (block) {
    block[15] = 1234;
    AppPrintInt("calls: block holds ", block[15]);
    n7qFree(block);
  }
  AppPrintInt("calls: sum ", answers[0] + answers[1]);
  AppPrintInt("calls: gl unused ", n7qGLUnused());
  n7qDebugOutputString("calls: done");
  n7qDeviceExit(answers[0] * 6);
  return 42;
}
