// Display roles until the SDL video surface lands.
#include "host/host_surface.h"

int HostSurfaceInit() { return 0; }
void HostSurfaceConfigure(int) {}
int HostSurfaceLock() { return 0; }
int HostSurfaceShow() { return 0; }
int HostSurfaceSetInt(int property, int) { return property == 0 ? 0 : 1; }
void HostSurfaceTerminate() {}
void HostWindowSetCaption(const char*, int) {}
void HostSurfaceGLBind(void*, void*, void*, void*) {}
