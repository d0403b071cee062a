// The accelerometer host of loader_wince: the makers' sensor drivers probed in a fixed
// order (three libraries from "\Windows", then the serial sensor "ACS1:"), one kept, read on
// every step at most once per cycle, its axes turned to the module's and with the panel.
// The roles of host/host_accelerometer.h call in here (host_accelerometer.cpp).
#pragma once

#include <stdint.h>

// The source found.
enum : int32_t { kSensorHtc = 0, kSensorSmi = 1, kSensorAxcon = 2, kSensorSerial = 3 };

int WinceAccelerometerInit();
void WinceAccelerometerTerminate();
int WinceAccelerometerStart();
void WinceAccelerometerStop();
int WinceAccelerometerGetInt(int property);
void WinceAccelerometerPoll(int64_t now);

// The source the probe kept (kSensor...), -1 when none.
int AccelerometerSourceKind();
// The host's quarter turns for a sample fed as (x, y): the panel's turn against the surface,
// made 2 (from 0) or 3 (from 1) by a sensor that turns with the device.
int AccelerometerHostTurns(int panelTurn, int selfOrientation, int x, int y);
