/* Prints every Keyboard key event and every volume-key event as it is delivered, after
   writing ram://ready.txt once its handlers are registered; yields until the exit event comes
   (or about a minute has gone by), then prints the Up key's state after a last update and the
   sound's master volume, and ends by returning. With [KeyLog] BusyMs it works that long
   between its yields (writing ram://busy.txt as it starts the first time), so that what the
   user does meanwhile waits for its next yield. */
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

static int OnVolume(void* data, void* user) {
  (void)data;
  n7qDebugOutputString(user ? "key_log: volume up" : "key_log: volume down");
  return 0;
}

static int OnPause(void* data, void* user) {
  (void)data;
  (void)user;
  n7qDebugOutputString("key_log: paused");
  return 0;
}

static int OnExit(void* data, void* user) {
  (void)data;
  (void)user;
  exit_seen = 1;
  return 0;
}

int AppMain(void) {
  AppPrintInt("key_log: register ", n7qKeyboardRegister(0, OnKey, 0) | n7qDeviceRegister(2, OnExit, 0) |
                                       n7qDeviceRegister(17, OnVolume, (void*)1) |
                                       n7qDeviceRegister(18, OnVolume, 0) | n7qDeviceRegister(0, OnPause, 0));
  int32_t busy = 0;
  n7qConfigGetInt("KeyLog", "BusyMs", &busy);
  uint32_t f = n7qFileOpen("ram://ready.txt", "wb");
  if (f) n7qFileClose(f);
  for (int i = 0; i < 3000 && !exit_seen; ++i) {
    n7qKeyboardUpdate();
    n7qDeviceYield(20);
    if (busy > 0 && i == 0) {
      uint32_t b = n7qFileOpen("ram://busy.txt", "wb");
      if (b) n7qFileClose(b);
    }
    for (int64_t start = n7qTimerGetMs(); n7qTimerGetMs() - start < busy;) {
    }
  }
  n7qKeyboardUpdate();
  AppPrintInt("key_log: up state ", n7qKeyboardGetState(10));
  AppPrintInt("key_log: sound volume ", n7qSoundGetInt(0));
  return 0;
}
