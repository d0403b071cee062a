// Keyboard, pointer, accelerometer and vibration roles of loader_wince until the Windows CE
// input layer lands: no device, so the modules stay off.
#include "host/host_input.h"
#include "wince_least.h"

int HostKeyboardInit() { return 1; }
void HostKeyboardTerminate() {}
void HostKeyboardPoll() {}
int HostKeyboardGetInt(int) { return WinceRefuse(kErrKeyboard); }
int HostKeyboardSetInt(int, int) {
  WinceRefuse(kErrKeyboard);
  return 1;
}
// No key names until the Windows CE keyboard host exists: nothing is written.
int HostKeyboardGetKeyName(char*, int, int) { return 1; }
int HostKeyboardDefaultAbsKey(int) { return 0; }

int HostPointerInit() { return 1; }
void HostPointerTerminate() {}
int HostPointerGetInt(int) { return WinceRefuse(kErrPointer); }
int HostPointerSetInt(int, int) {
  WinceRefuse(kErrPointer);
  return 1;
}

int HostAccelerometerInit() { return 1; }
void HostAccelerometerTerminate() {}
int HostAccelerometerStart() { return 1; }
void HostAccelerometerStop() {}
int HostAccelerometerGetInt(int) { return WinceRefuse(kErrAccelerometer); }
void HostAccelerometerPoll(int64_t) {}

int HostVibraInit() { return 1; }
void HostVibraTerminate() {}
int HostVibraGetInt(int) { return WinceRefuse(kErrVibra); }
int HostVibraSetInt(int, int) {
  WinceRefuse(kErrVibra);
  return 1;
}
int HostVibraVibrate(int, int) { return 1; }
void HostVibraStop() {}
void HostVibraPoll(int64_t) {}
