// Vibration roles of loader_wince (wince_vibra.cpp).
#include "host/host_vibra.h"

#include "input/wince_vibra.h"

// Passes each call straight on and keeps no state here; terminate has no separate teardown and
// runs the same WinceVibraStop as HostVibraStop does.
int HostVibraInit() { return WinceVibraInit(); }

void HostVibraTerminate() { WinceVibraStop(); }

int HostVibraGetInt(int property) { return WinceVibraGetInt(property); }

int HostVibraSetInt(int property, int value) { return WinceVibraSetInt(property, value); }

int HostVibraVibrate(int level, int ms) { return WinceVibraVibrate(level, ms); }

void HostVibraStop() { WinceVibraStop(); }

void HostVibraPoll(int64_t now) { WinceVibraPoll(now); }
