// Accelerometer module (device 25): raw samples from the host's sensor source become
// filtered readings in milli-g, oriented like the application surface. Vibra module
// (device 17): vibration requests for the host. AccelerometerFeed is an up-call of the host
// layer (host/host_upcalls.h).
#pragma once

#include <stdint.h>

#include "input/keyboard_module.h"
#include "input/pointer_module.h"
#include "n7q_abi.h"

int AccelerometerInit();
void AccelerometerTerminate();
// The row's poll: the host's sensor reads its samples.
void AccelerometerPoll(int64_t now);

N7Q_APPCALL int n7qAccelerometerGetInt(int property);
N7Q_APPCALL int n7qAccelerometerGetX();
N7Q_APPCALL int n7qAccelerometerGetY();
N7Q_APPCALL int n7qAccelerometerGetZ();
N7Q_APPCALL int n7qAccelerometerStart();
N7Q_APPCALL int n7qAccelerometerStop();

// The Vibra module's state: only whether it runs. The motor's own state (its minimum level,
// the end of the current vibration) is the host's, asked through HostVibraGetInt.
struct VibraState {
  uint8_t enabled;  // 1 from init
};
VibraState* VibraStateGet();

int VibraInit();
void VibraTerminate();
// The row's poll: the host's motor ends a vibration that has run its time.
void VibraPoll(int64_t now);

N7Q_APPCALL int n7qVibraGetInt(int property);
N7Q_APPCALL int n7qVibraSetInt(int property, int value);
N7Q_APPCALL int n7qVibraStop();
N7Q_APPCALL int n7qVibraVibrate(int level, int ms);
