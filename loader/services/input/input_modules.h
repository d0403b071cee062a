// Keyboard, Pointer, Accelerometer and Vibra modules.
#pragma once

int KeyboardInit();
void KeyboardTerminate();
// Releases every key that is down (with key-up events when sendEvents).
void KeyboardReset(int sendEvents);
// The Keyboard row's resume entry: keys held across a pause are released, with events.
void KeyboardResume();
int PointerInit();
void PointerTerminate();
int AccelerometerInit();
void AccelerometerTerminate();
int VibraInit();
void VibraTerminate();
