// Release roles of loader_linux: nothing of the display to give back.
#include "host/host_release.h"

// SDL's window needs nothing given back when the device core stops.
void HostReleaseDisplay() {}
