// The stand-in device's start, from the WINCE_* settings (device_start.cpp): the device the
// profile describes, the window and the shots, the scripted users, and the outputs written at
// the end (device_end.h).
#pragma once

// First in main, before any thread starts: the device as the settings ask, then the program's
// entry may run. false (said why on standard error) when the program cannot start.
bool DeviceStart(const char* argv0);
