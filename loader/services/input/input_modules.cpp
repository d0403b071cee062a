// Accelerometer and Vibra modules: their rows run; their services arrive later.
#include "input/input_modules.h"

#include "host/host_upcalls.h"

int AccelerometerInit() { return 0; }
void AccelerometerTerminate() {}
int VibraInit() { return 0; }
void VibraTerminate() {}

// The host's sensor up-call. Until the module keeps sensor state it is not started as far as
// input goes, and input for a module that is off is dropped.
void AccelerometerFeed(int, int, int) {}
