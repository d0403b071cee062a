// The vibration host of loader_wince: on a SmartPhone the shell's motor, elsewhere the
// notification LED that drives the motor; the motor switched off by the step's poll once
// the requested time has run. The roles of host/host_vibra.h call in here (host_vibra.cpp).
#pragma once

#include <stdint.h>

struct WinceVibraState {
  uint64_t startTime;  // Timer module ms when the motor went on; 0 = idle
  uint64_t duration;   // ms asked for
  uint8_t enabled;     // property 1
  int8_t ledIndex;     // the LED that is the motor, -1 for none
  uint32_t minimumLevel;  // property 2
};
WinceVibraState* WinceVibraStateGet();

int WinceVibraInit();
int WinceVibraGetInt(int property);
int WinceVibraSetInt(int property, int value);
int WinceVibraVibrate(int level, int ms);
void WinceVibraStop();
void WinceVibraPoll(int64_t now);

// The number of notification LEDs, 0 when the query fails.
int NLedCount();
// Switches LED index on or off: 1 when done, 0 for a negative index or a refusal.
int NLedSet(int index, int on);
