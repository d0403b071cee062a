// Display roles for the 32-bit x86 test build: a memory device surface of the size and type a
// test chooses, presents counted and run through the Surface module's present step.
#include "host/host_surface.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
int surface_init_result = 0;
int surface_width = 320;
int surface_height = 480;
int32_t surface_type = PixelRGB565;
int surface_pitch = 0;
int surface_locks = 0;
int surface_shows = 0;
int surface_configure_value = -1;
int surface_show_result = 0;
int surface_gl_binds = 0;
int wait_cursor_shows = 0;
void* surface_gl_bind_context = nullptr;

void SurfaceFakeReset() {
  wait_cursor_shows = 0;
  surface_init_result = 0;
  surface_width = 320;
  surface_height = 480;
  surface_type = PixelRGB565;
  surface_pitch = 0;
}
}  // namespace n7q_test

using namespace n7q_test;

namespace {
void* device_pixels = nullptr;

int BytesPerPixel(int32_t type) { return (type >> 4) & 7; }
}  // namespace

int HostSurfaceInit() {
  if (surface_init_result != 0) return surface_init_result;
  SurfaceDesc* device = SurfaceDeviceDesc();
  int pitch = surface_pitch ? surface_pitch : surface_width * BytesPerPixel(surface_type);
  free(device_pixels);
  device_pixels = calloc(static_cast<size_t>(pitch) * surface_height, 1);
  if (!device_pixels) return 1;
  *device = {surface_width, surface_height, pitch, surface_type, device_pixels};
  return 0;
}
// As the Linux host: a fixed orientation of 2 turns a portrait device a quarter at once.
void HostSurfaceConfigure(int value) {
  surface_configure_value = value;
  const SurfaceDesc* device = SurfaceDeviceDesc();
  if (value == 2 && device->width < device->height) SurfaceSetRotation(1, 1);
}
int HostSurfaceLock() {
  surface_locks++;
  return 0;
}
int HostSurfaceShow() {
  surface_shows++;
  SurfaceDesc destination;
  SurfaceBlitToDevice(&destination, 0, 0, 0, 0);
  return surface_show_result;
}
int HostSurfaceSetInt(int property, int) {
  if (property == 0) return 0;
  SetError(kErrSurface, 1, kErrorLevelRejected);
  return 1;
}
void HostSurfaceTerminate() {
  free(device_pixels);
  device_pixels = nullptr;
}
void HostSurfaceGLBind(void*, void*, void*, void* context) {
  surface_gl_binds++;
  surface_gl_bind_context = context;
}
void HostSurfaceWaitCursorShow() { n7q_test::wait_cursor_shows++; }
