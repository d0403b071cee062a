// Keyboard, Pointer, Accelerometer and Vibra modules.
#pragma once

int KeyboardInit();
void KeyboardTerminate();
// Releases every key that is down (with key-up events when sendEvents).
void KeyboardReset(int sendEvents);
// The device resumes: every key is released, with key-up events.
void KeyboardResume();
int PointerInit();
void PointerTerminate();
int AccelerometerInit();
void AccelerometerTerminate();
int VibraInit();
void VibraTerminate();
