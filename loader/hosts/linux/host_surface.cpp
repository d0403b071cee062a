// Display roles until the SDL video surface lands.
#include "host/host_surface.h"
#include "host/host_upcalls.h"

int HostSurfaceInit() { return 0; }
void HostSurfaceConfigure(int) {}
int HostSurfaceLock() { return 0; }
int HostSurfaceShow() { return 0; }
int HostSurfaceSetInt(int property, int) {
  if (property == 0) return 0;
  SetError(kErrSurface, 1, kErrorLevelRejected);
  return 1;
}
void HostSurfaceTerminate() {}
void HostWindowSetCaption(const char*, int) {}
void HostSurfaceGLBind(void*, void*, void*, void*) {}
