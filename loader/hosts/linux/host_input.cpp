// Input and vibration roles until the raw devices land: no accelerometer, no vibration.
#include "host/host_input.h"
#include "host/host_upcalls.h"

int HostKeyboardInit() { return 0; }
void HostKeyboardTerminate() {}
void HostKeyboardPoll() {}
int HostKeyboardGetInt(int) {
  SetError(kErrKeyboard, 1, kErrorLevelRejected);
  return -1;
}
int HostKeyboardSetInt(int, int) {
  SetError(kErrKeyboard, 1, kErrorLevelRejected);
  return 1;
}
int HostKeyboardGetKeyName(char* buffer, int, int terminate) {
  if (buffer && terminate) buffer[0] = 0;
  return 0;
}
int HostKeyboardDefaultAbsKey(int) { return 0; }

int HostPointerInit() { return 0; }
void HostPointerTerminate() {}
int HostPointerGetInt(int) {
  SetError(kErrPointer, 1, kErrorLevelRejected);
  return -1;
}
int HostPointerSetInt(int, int) {
  SetError(kErrPointer, 1, kErrorLevelRejected);
  return 1;
}

int HostAccelerometerInit() { return 1; }
void HostAccelerometerTerminate() {}
int HostAccelerometerStart() { return 1; }
void HostAccelerometerStop() {}
int HostAccelerometerGetInt(int property) {
  if (property == 0) return 0;
  SetError(kErrAccelerometer, 1, kErrorLevelRejected);
  return -1;
}
void HostAccelerometerPoll(int64_t) {}

int HostVibraInit() { return 1; }
void HostVibraTerminate() {}
int HostVibraGetInt(int) { return 0; }
int HostVibraSetInt(int property, int) {
  SetError(kErrVibra, property == 1 || property == 2 ? 5 : 1, kErrorLevelRejected);
  return 1;
}
int HostVibraVibrate(int, int) {
  SetError(kErrVibra, 1000, kErrorLevelExpected);
  return 1;
}
void HostVibraStop() {}
void HostVibraPoll(int64_t) {}
