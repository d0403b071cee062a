// Display roles for the 32-bit x86 test build: a memory device surface whose size, pitch and
// type the tests choose, presented by the Surface module's present step as the Linux host
// presents it; the caption is kept.
#include "host/host_surface.h"

#include <string>
#include <vector>

#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "surface_desc.h"

namespace n7q_test {
std::string window_caption;
int surface_init_result = 0;
int surface_width = 320;
int surface_height = 480;
int surface_pitch = 0;
uint32_t surface_type = PixelRGB565;
std::vector<uint8_t> surface_pixels;
int surface_show_result = 0;
int surface_show_calls = 0;
int surface_lock_calls = 0;
int surface_configure_value = -1;
SurfaceDesc surface_presented;
}  // namespace n7q_test

using namespace n7q_test;

namespace {
int BytesOf(uint32_t type) {
  uint32_t size = (type >> 4) & 7;
  return size >= 1 && size <= 4 ? static_cast<int>(size) : 0;
}
}  // namespace

int HostSurfaceInit() {
  if (surface_init_result != 0) return surface_init_result;
  int pitch = surface_pitch ? surface_pitch : surface_width * BytesOf(surface_type);
  surface_pixels.assign(static_cast<size_t>(pitch) * surface_height, 0);
  *SurfaceDevice() = {surface_width, surface_height, pitch, surface_type, surface_pixels.data()};
  return 0;
}
// As the Linux host: a fixed orientation of 2 turns a portrait device a quarter at once.
void HostSurfaceConfigure(int value) {
  surface_configure_value = value;
  const SurfaceDesc* device = SurfaceDevice();
  if (value == 2 && device->width < device->height) SurfaceSetRotation(1, 1);
}
int HostSurfaceLock() {
  surface_lock_calls++;
  return 0;
}
int HostSurfaceShow() {
  surface_show_calls++;
  SurfaceBlitToDevice(&surface_presented, 0, 0, 0, 0);
  return surface_show_result;
}
int HostSurfaceSetInt(int property, int) {
  if (property == 0) return 0;
  SetError(kErrSurface, 1, kErrorLevelRejected);
  return 1;
}
void HostSurfaceTerminate() {}
void HostWindowSetCaption(const char* name, int) { window_caption = name ? name : ""; }
void HostSurfaceGLBind(void*, void*, void*, void*) {}
