// Vibration roles.
#pragma once

#include <stdint.h>

// 1 leaves the Vibra module off.
int HostVibraInit();

void HostVibraTerminate();

int HostVibraGetInt(int property);

int HostVibraSetInt(int property, int value);

int HostVibraVibrate(int level, int ms);

void HostVibraStop();

void HostVibraPoll(int64_t now);
