// Accelerometer and Vibra modules.
#pragma once

#include "input/keyboard_module.h"
#include "input/pointer_module.h"

int AccelerometerInit();
void AccelerometerTerminate();
int VibraInit();
void VibraTerminate();
