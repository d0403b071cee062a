// Surface module: no surface exists until the display service is written.
#include "surface/surface_module.h"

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
