// Surface roles: the display. The device SurfaceDesc lives in the Surface module's state.
#pragma once

#include <stdint.h>

// Pixel type codes: bits 0-3 the layout, bits 4-6 the bytes per pixel x 16, 0x400 red in the
// high bits or 0x800 blue in the high bits.
enum PixelType : int32_t {
  PixelRGB444 = 0x421,
  PixelRGB565 = 0x422,
  PixelARGB1555 = 0x423,
  PixelRGBA5551 = 0x426,
  PixelRGB888 = 0x435,
  PixelRGB666 = 0x444,
  PixelXRGB8888 = 0x445,
  PixelRGBA8888 = 0x447,
  PixelBGR444 = 0x821,
  PixelBGR565 = 0x822,
  PixelABGR1555 = 0x823,
  PixelBGRA5551 = 0x826,
  PixelBGR888 = 0x835,
  PixelBGR666 = 0x844,
  PixelXBGR8888 = 0x845,
  PixelBGRA8888 = 0x847,
};

// A surface in five 32-bit words; it does not own its pixels.
struct SurfaceDesc {
  int32_t width;
  int32_t height;
  int32_t pitch;  // bytes between the starts of two rows
  int32_t type;   // PixelType
  void* pixels;
};
static_assert(sizeof(void*) != 4 || sizeof(SurfaceDesc) == 20, "SurfaceDesc is five words");

// Sets up the display and fills the device SurfaceDesc; 1 makes the Surface start fail.
int HostSurfaceInit();
// Applies the host's display settings after the Surface module read its own; value is the
// Surface module's FixScreenOrientation.
void HostSurfaceConfigure(int value);
// Makes the device pixels addressable; 0.
int HostSurfaceLock();
// Presents the application surface on the screen; 0.
int HostSurfaceShow();
// Property 0 is accepted; others error (Surface, 1, 1) and 1.
int HostSurfaceSetInt(int property, int value);
void HostSurfaceTerminate();
// Called by eglMakeCurrent before the context is made current (loader_linux).
void HostSurfaceGLBind(void* display, void* draw, void* read, void* context);
// The system's wait cursor while an image still loads (hosts without one do nothing).
void HostSurfaceWaitCursorShow();
