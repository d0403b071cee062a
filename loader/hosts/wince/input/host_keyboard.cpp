// Keyboard roles of loader_wince: the keyboard and input-method host (wince_keyboard.cpp).
#include "host/host_keyboard.h"

#include "host/host_upcalls.h"
#include "input/wince_keyboard.h"

int HostKeyboardInit() { return WinceKeyboardInit(); }

void HostKeyboardTerminate() { WinceKeyboardTerminate(); }

// The arrows held back for a volume key go out in the keyboard's own place of the step, before
// the accelerometer and the extensions are polled; they are due by the Timer module's clock,
// which stamped them.
void HostKeyboardPoll() {
  WinceKeyboardPoll();
  DelayedKeysDeliver(n7qTimerGetMs());
}

int HostKeyboardGetInt(int property) { return WinceKeyboardGetInt(property); }

int HostKeyboardSetInt(int property, int value) { return WinceKeyboardSetInt(property, value); }

int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate) {
  return WinceKeyboardGetKeyName(buffer, keyId, terminate);
}

int HostKeyboardDefaultAbsKey(int abstractKey) { return WinceKeyboardDefaultAbsKey(abstractKey); }
