// Accelerometer roles of loader_wince: the sensor's readings (wince_accelerometer.cpp).
#include "host/host_accelerometer.h"

#include "input/wince_accelerometer.h"

// Passes each call and its arguments straight to the sensor code and keeps no state here; init has
// to come first, because start fails until a source is found.
int HostAccelerometerInit() { return WinceAccelerometerInit(); }

void HostAccelerometerTerminate() { WinceAccelerometerTerminate(); }

int HostAccelerometerStart() { return WinceAccelerometerStart(); }

void HostAccelerometerStop() { WinceAccelerometerStop(); }

int HostAccelerometerGetInt(int property) { return WinceAccelerometerGetInt(property); }

void HostAccelerometerPoll(int64_t now) { WinceAccelerometerPoll(now); }
