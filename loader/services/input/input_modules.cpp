// Pointer, Accelerometer and Vibra modules: their rows run; their services arrive later.
#include "input/input_modules.h"

#include "host/host_upcalls.h"

int PointerInit() { return 0; }
void PointerTerminate() {}
int AccelerometerInit() { return 0; }
void AccelerometerTerminate() {}
int VibraInit() { return 0; }
void VibraTerminate() {}

// The host's input up-calls. Until the modules keep key, pointer and sensor state they are
// not started as far as input goes, and input for a module that is off is dropped.
void PointerMotion(int, int, int) {}
void PointerButton(int, int, int, int) {}
void AccelerometerFeed(int, int, int) {}
