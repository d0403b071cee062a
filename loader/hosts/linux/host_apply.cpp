// Apply roles of loader_linux: the SDL input settings and the joystick (sdl_input.cpp), set
// up once the configuration is loaded.
#include "host/host_apply.h"

#include "sdl_host.h"

void HostApplyConfig() { SdlInputInit(); }
