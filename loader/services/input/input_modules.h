// Pointer, Accelerometer and Vibra modules.
#pragma once

#include "input/keyboard_module.h"

int PointerInit();
void PointerTerminate();
int AccelerometerInit();
void AccelerometerTerminate();
int VibraInit();
void VibraTerminate();
