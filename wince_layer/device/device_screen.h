// The stand-in device's screen seen from outside: the panel's facts, the screen saved as PNG
// (at exit, on a scripted step, every N ms) and the window that shows it on an X display.
#pragma once

#include <stdint.h>

#include <vector>

// From the environment, before the program runs (see device_screen.cpp); false, with a
// message on standard error, for a value that cannot be used.
bool DeviceScreenStart();
// At the end (device_end.cpp): the periodic shots and the window stopped, the exit shot saved.
void DeviceScreenEnd();

// What the user sees now: the screen as turned (the phone's face while the phone is in
// front), with the open dialog drawn over it, as 8-bit RGB rows; its width and height.
void ScreenCompose(std::vector<uint8_t>* rgb, int* width, int* height);

// The window on $DISPLAY (device_window.cpp): started, showing the screen and taking keys, or
// false with the reason on standard error.
bool DeviceWindowStart();
// Ends the window's thread (at the end, before the last shot).
void DeviceWindowStop();
