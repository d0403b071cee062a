// Accelerometer roles.
#pragma once

#include <stdint.h>

// 0 when a source exists, 1 otherwise (the module stays off).
int HostAccelerometerInit();

void HostAccelerometerTerminate();

int HostAccelerometerStart();

void HostAccelerometerStop();

int HostAccelerometerGetInt(int property);

void HostAccelerometerPoll(int64_t now);
