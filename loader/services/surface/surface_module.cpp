// Surface module: no surface exists until the display service is written.
#include "surface/surface_module.h"

#include "host/host_surface.h"
#include "host/host_upcalls.h"
#include "module_table.h"

int SurfaceInit() { return 0; }
void SurfaceTerminate() {}
void SurfaceConfigure() {}
void SurfaceClear(unsigned char value) {}
N7Q_APPCALL void* n7qSurfacePtr() { return nullptr; }
int SurfaceDisplayRotation() { return 0; }
void SurfaceInvalidateAll() {}
void SurfaceResume() {
  if (ModuleIsStarted(kModSurface)) SurfaceInvalidateAll();
}

// The host's side of the device surface. Until the module keeps an application surface the
// device descriptor is only held here: a present blits nothing and a mode change has no
// application surface to set up again.
namespace {
SurfaceDesc device_desc;
}  // namespace

SurfaceDesc* SurfaceDeviceDesc() { return &device_desc; }
void SurfaceBlitToDevice(SurfaceDesc* destination, int, int, int, int) {
  if (destination) *destination = device_desc;
}
void SurfaceModeChanged() {}
void SurfaceSetRotation(int, int) {}
void SurfaceDevicePixelsSet(void* pixels) { device_desc.pixels = pixels; }
