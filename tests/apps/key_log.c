/* Prints every Keyboard key event as it is delivered, after writing ram://ready.txt once its
   handlers are registered; yields until the exit event comes (or about a minute has gone by),
   then prints the Up key's state after a last update and ends by returning. */
#include "sdk/n7q_app.h"

static int exit_seen;
static char line[64];

static int OnKey(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, "key_log: key "), d[0]), " down "), d[1]);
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
  AppPrintInt("key_log: register ", n7qKeyboardRegister(0, OnKey, 0) | n7qDeviceRegister(2, OnExit, 0));
  uint32_t f = n7qFileOpen("ram://ready.txt", "wb");
  if (f) n7qFileClose(f);
  for (int i = 0; i < 3000 && !exit_seen; ++i) {
    n7qKeyboardUpdate();
    n7qDeviceYield(20);
  }
  n7qKeyboardUpdate();
  AppPrintInt("key_log: up state ", n7qKeyboardGetState(10));
  return 0;
}
