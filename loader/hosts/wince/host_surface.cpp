// Display roles of loader_wince until its display lands: no surface opens, so the Surface
// module stays off.
#include "host/host_surface.h"
#include "wince_least.h"

int HostSurfaceInit() { return 1; }
void HostSurfaceConfigure(int) {}
int HostSurfaceLock() { return 1; }
int HostSurfaceShow() { return 1; }
int HostSurfaceSetInt(int, int) {
  WinceRefuse(kErrSurface);
  return 1;
}
void HostSurfaceTerminate() {}
void HostWindowSetCaption(const char*, int) {}
void HostSurfaceGLBind(void*, void*, void*, void*) {}
