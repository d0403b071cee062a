// The device's notification LEDs and vibration motor as a test sets and reads them: how many
// LEDs there are (2 on the default device: a notification LED and, last, the vibrator), what
// the motor's capability query answers (1 on the default device), and each one's on/off
// changes in order with the clock's time.
#pragma once

namespace wce {

void WinceSetLedCount(int count);
void WinceSetVibrateCaps(int answer);
struct WinceSwitchChange {
  int32_t state;  // an LED's OffOnBlink; the motor's 1 started, 0 stopped
  uint64_t ms;    // the clock's milliseconds when it changed
};
// The changes of LED led (-1: of the shell's motor), and the index-th of them.
int WinceSwitchChanges(int led);
WinceSwitchChange WinceSwitchChangeAt(int led, int index);

}  // namespace wce
