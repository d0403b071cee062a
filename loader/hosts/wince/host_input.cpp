// Keyboard, pointer, accelerometer and vibration roles of loader_wince: each concern's
// body is in its own file (wince_keyboard, wince_pointer, wince_accelerometer, wince_vibra).
#include "host/host_input.h"

#include "host/host_upcalls.h"
#include "wince_accelerometer.h"
#include "wince_keyboard.h"
#include "wince_pointer.h"
#include "wince_vibra.h"
#include "wince_services.h"

int HostKeyboardInit() { return WinceKeyboardInit(); }
void HostKeyboardTerminate() { WinceKeyboardTerminate(); }
// The arrows held back for a volume key go out in the keyboard's own place of the step, before
// the accelerometer and the extensions are polled; they are due by the Timer module's clock,
// which stamped them.
void HostKeyboardPoll() {
  WinceKeyboardPoll();
  wince_services.DelayedKeysDeliver(wince_services.n7qTimerGetMs());
}
int HostKeyboardGetInt(int property) { return WinceKeyboardGetInt(property); }
int HostKeyboardSetInt(int property, int value) { return WinceKeyboardSetInt(property, value); }
int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate) {
  return WinceKeyboardGetKeyName(buffer, keyId, terminate);
}
int HostKeyboardDefaultAbsKey(int abstractKey) { return WinceKeyboardDefaultAbsKey(abstractKey); }

// Nothing to set up: the window procedure hands the pointer messages over.
int HostPointerInit() { return 0; }
void HostPointerTerminate() {}
int HostPointerGetInt(int property) { return WincePointerGetInt(property); }
int HostPointerSetInt(int property, int value) { return WincePointerSetInt(property, value); }

int HostAccelerometerInit() { return WinceAccelerometerInit(); }
void HostAccelerometerTerminate() { WinceAccelerometerTerminate(); }
int HostAccelerometerStart() { return WinceAccelerometerStart(); }
void HostAccelerometerStop() { WinceAccelerometerStop(); }
int HostAccelerometerGetInt(int property) { return WinceAccelerometerGetInt(property); }
void HostAccelerometerPoll(int64_t now) { WinceAccelerometerPoll(now); }

int HostVibraInit() { return WinceVibraInit(); }
void HostVibraTerminate() { WinceVibraStop(); }
int HostVibraGetInt(int property) { return WinceVibraGetInt(property); }
int HostVibraSetInt(int property, int value) { return WinceVibraSetInt(property, value); }
int HostVibraVibrate(int level, int ms) { return WinceVibraVibrate(level, ms); }
void HostVibraStop() { WinceVibraStop(); }
void HostVibraPoll(int64_t now) { WinceVibraPoll(now); }
