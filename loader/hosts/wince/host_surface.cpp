// Display roles of loader_wince until its display lands: the device surface is screen-sized
// memory that nothing shows, so a frame is never presented (HostSurfaceShow answers skipped).
#include "host/host_memory.h"
#include "host/host_surface.h"
#include "host/host_upcalls.h"
#include "rotate_blit.h"
#include "wince_api.h"
#include "wince_entry.h"
#include "wince_least.h"

namespace {

void* device_pixels;  // the memory surface this host made, NULL when none

}  // namespace

// 1 without the main window or without memory for the surface.
int HostSurfaceInit() {
  if (!WinceEntryStateGet()->mainWindow) return 1;
  int width = wce::GetSystemMetrics(wce::SM_CXSCREEN);
  int height = wce::GetSystemMetrics(wce::SM_CYSCREEN);
  if (width <= 0 || height <= 0) return 1;
  uint32_t pitch = static_cast<uint32_t>(width) * 2;
  void* pixels = HostMemoryAlloc(pitch * static_cast<uint32_t>(height));
  if (!pixels) return 1;
  HostSurfaceTerminate();
  device_pixels = pixels;
  *SurfaceDeviceDesc() = SurfaceDesc{width, height, static_cast<int32_t>(pitch), PixelRGB565, pixels};
  return 0;
}
// The first configuration of a run brings the application to the foreground.
void HostSurfaceConfigure(int) {
  WinceEntryState* s = WinceEntryStateGet();
  if (s->activity == kActivityNotShown) s->activity = kActivityForeground;
}
int HostSurfaceLock() { return 0; }
int HostSurfaceShow() { return 1; }
int HostSurfaceSetInt(int property, int) {
  if (property == 0) return 0;
  WinceRefuse(kErrSurface);
  return 1;
}
void HostSurfaceTerminate() {
  if (device_pixels) HostMemoryFree(device_pixels);
  device_pixels = nullptr;
}
void HostWindowSetCaption(const char*, int) {}
void HostSurfaceGLBind(void*, void*, void*, void*) {}
int HostSurfaceRotateBlit(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation) {
  return RotateBlit(source, destination, rotation);
}
