/* Prints every Pointer event as it is delivered ("pointer_log: button <b> down <0|1> at <x>
   <y>", "pointer_log: motion <x> <y>"), after writing ram://ready.txt
   once its handlers are registered; yields until the exit event comes (or about a minute has
   gone by), then ends by returning. */
#include "sdk/n7q_app.h"

static int exit_seen;
static char line[96];

static int OnButton(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  line[0] = 0;
  char* at = AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, "pointer_log: button "), d[0]), " down "), d[1]);
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(at, " at "), d[2]), " "), d[3]);
  n7qDebugOutputString(line);
  return 0;
}

static int OnMotion(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, "pointer_log: motion "), d[0]), " "), d[1]);
  n7qDebugOutputString(line);
  return 0;
}

static int OnExit(void* data, void* user) {
  (void)data;
  (void)user;
  exit_seen = 1;
  return 0;
}

int AppMain(void) {
  AppPrintInt("pointer_log: register ",
              n7qPointerRegister(0, OnButton, 0) | n7qPointerRegister(1, OnMotion, 0) | n7qDeviceRegister(2, OnExit, 0));
  uint32_t f = n7qFileOpen("ram://ready.txt", "wb");
  if (f) n7qFileClose(f);
  for (int i = 0; i < 3000 && !exit_seen; ++i) {
    n7qPointerUpdate();
    n7qDeviceYield(20);
  }
  return 0;
}
