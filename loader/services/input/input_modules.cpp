// Input modules: their rows run; their services arrive later.
#include "input/input_modules.h"

int KeyboardInit() { return 0; }
void KeyboardTerminate() {}
void KeyboardReset(int sendEvents) {}
void KeyboardResume() { KeyboardReset(1); }
int PointerInit() { return 0; }
void PointerTerminate() {}
int AccelerometerInit() { return 0; }
void AccelerometerTerminate() {}
int VibraInit() { return 0; }
void VibraTerminate() {}
