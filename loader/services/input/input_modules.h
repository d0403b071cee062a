// Keyboard, Pointer, Accelerometer and Vibra modules.
#pragma once

int KeyboardInit();
void KeyboardTerminate();
int PointerInit();
void PointerTerminate();
int AccelerometerInit();
void AccelerometerTerminate();
int VibraInit();
void VibraTerminate();
