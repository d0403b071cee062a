// Pointer roles of loader_wince (wince_pointer.cpp).
#include "host/host_pointer.h"
#include "input/wince_pointer.h"


// Nothing to set up: the window procedure hands the pointer messages over.
int HostPointerInit() { return 0; }

void HostPointerTerminate() {}

int HostPointerGetInt(int property) { return WincePointerGetInt(property); }

int HostPointerSetInt(int property, int value) { return WincePointerSetInt(property, value); }
