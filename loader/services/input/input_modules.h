// Keyboard, Pointer, Accelerometer and Vibra modules.
#pragma once

int KeyboardInit();
void KeyboardTerminate();
// Releases every key that is down (with key-up events when sendEvents).
void KeyboardReset(int sendEvents);
int PointerInit();
void PointerTerminate();
int AccelerometerInit();
void AccelerometerTerminate();
int VibraInit();
void VibraTerminate();
