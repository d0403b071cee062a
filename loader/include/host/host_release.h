// Release roles: what a run took of the device, given back.
#pragma once

#include <stdint.h>

// The device core stops (after every application run), before HostDeviceTerminate: the
// host gives back what it took of the display (orientation, a repaint of the screen).
void HostReleaseDisplay();
