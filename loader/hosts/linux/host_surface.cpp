// Display roles: the device surface is an SDL 1.2 video surface, drawn straight into
// (hardware mode) or through a buffer of our own copied in at each present (software mode).
#include "host/host_surface.h"

#include <SDL_syswm.h>
#include <string.h>

#include "host/host_memory.h"
#include "host/host_upcalls.h"
#include "sdl_host.h"
#include "linux_services.h"

namespace {

// With a window system: full screen in any format; on a frame-buffer console: double-buffered
// hardware; after a refusal: any format alone (and software drawing).
constexpr uint32_t kModeFlagsWindow = SDL_FULLSCREEN | SDL_ANYFORMAT;
constexpr uint32_t kModeFlagsConsole = SDL_DOUBLEBUF | SDL_ANYFORMAT | SDL_HWACCEL | SDL_ASYNCBLIT | SDL_HWSURFACE;
constexpr uint32_t kModeFlagsFallback = SDL_ANYFORMAT;
static_assert(kModeFlagsWindow == 0x90000000u && kModeFlagsConsole == 0x50000105u &&
                  kModeFlagsFallback == 0x10000000u,
              "SDL 1.2 mode flags");

enum : int {
  kDefaultDeviceWidth = 176,
  kDefaultDeviceHeight = 208,
  kModeBitsPerPixel = 16,
  kWmInfoPatch = 11,  // the SDL release whose window-manager record we read
  kFixOrientationPortraitTurn = 2,
};

SdlVideoState video = {nullptr, 1, 0, 0, nullptr};

int WindowSystemPresent() {
  SDL_SysWMinfo info;
  info.version.major = 1;
  info.version.minor = 2;
  info.version.patch = kWmInfoPatch;
  return SDL_GetWMInfo(&info) > 0;
}

int32_t PixelTypeOf(const SDL_PixelFormat* format) {
  switch (format->BitsPerPixel) {
    case 16: return PixelRGB565;
    case 32:
      return format->Rshift && format->Gshift && format->Bshift ? PixelBGRA8888 : PixelXRGB8888;
    default:
      linux_services.ReportError("unsupported surface depth: %d", format->BitsPerPixel);
      return PixelRGB565;
  }
}

int MustLock(const SDL_Surface* screen) {
  return screen && SDL_MUSTLOCK(screen) && !(screen->flags & SDL_DOUBLEBUF);
}

void SdlSurfaceLock() {
  if (MustLock(video.screen)) SDL_LockSurface(video.screen);
}

void SdlSurfaceUnlock() {
  if (MustLock(video.screen)) SDL_UnlockSurface(video.screen);
}

// Sets the mode for the current device size and points the device descriptor at its pixels.
void SurfaceSetVideoMode() {
  SurfaceDesc* device = SurfaceDeviceDesc();
  device->type = PixelRGB565;
  uint32_t flags = WindowSystemPresent() ? kModeFlagsWindow : kModeFlagsConsole;
  video.screen = SDL_SetVideoMode(video.width, video.height, kModeBitsPerPixel, flags);
  if (!video.screen) {
    video.useHardwareSurface = 0;
    video.screen = SDL_SetVideoMode(video.width, video.height, kModeBitsPerPixel, kModeFlagsFallback);
  }
  if (!video.screen) return;
  int bytes = video.screen->format->BytesPerPixel;
  device->width = video.width;
  device->height = video.height;
  // Drawing straight into SDL's pixels uses SDL's rows, which may be longer than the width.
  device->pitch = video.useHardwareSurface ? video.screen->pitch : video.width * bytes;
  device->type = PixelTypeOf(video.screen->format);
  if (video.useHardwareSurface) {
    if (video.ownBuffer) HostMemoryFree(video.ownBuffer);
    video.ownBuffer = nullptr;
    device->pixels = video.screen->pixels;
    return;
  }
  if (!video.ownBuffer) video.ownBuffer = n7qMallocOS(static_cast<uint32_t>(device->pitch * device->height), 1);
  device->pixels = video.ownBuffer;
}

int SdlVideoInit() {
  SDL_VideoDriverName(nullptr, 0);
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  video.width = kDefaultDeviceWidth;
  video.height = kDefaultDeviceHeight;
  if (info) {
    SDL_Rect** modes = nullptr;
    if (SDL_Linked_Version()->patch < kWmInfoPatch) modes = SDL_ListModes(nullptr, SDL_FULLSCREEN);
    if (modes && modes != reinterpret_cast<SDL_Rect**>(-1) && modes[0]) {
      video.width = modes[0]->w;
      video.height = modes[0]->h;
    } else if (info->current_w > 0 && info->current_h > 0) {
      video.width = info->current_w;
      video.height = info->current_h;
    }
  }
  video.useHardwareSurface = 1;
  SurfaceSetVideoMode();
  if (!video.screen) {
    linux_services.ReportError("failed to set video mode");
    DebugBreakIfAttached();
    return 1;
  }
  video.width = video.screen->w;
  video.height = video.screen->h;
  SurfaceDeviceDesc()->width = video.width;
  SurfaceDeviceDesc()->height = video.height;
  return 0;
}

// Without a display (headless) the Surface module sets up no video surface: nothing to apply.
void SdlSurfaceApplyHardwareSetting() {
  if (!video.screen) return;
  video.useHardwareSurface = linux_services.ConfigGetIntDefault("UseHardwareSurface", video.useHardwareSurface);
  SurfaceSetVideoMode();
  linux_services.SurfaceModeChanged();
  // Reports then appear in the window rather than on the console.
  linux_services.DebugSetMessageHook(ErrorDialogHook);
}

// Copies the own buffer into SDL's pixels: in one piece when the rows line up, else row by row.
// The buffer keeps the size it was made with (the mode's): under pixel doubling the device
// descriptor is halved, the buffer is not.
void CopyOwnBuffer() {
  if (!video.ownBuffer || !video.screen->pixels) return;
  const uint8_t* from = static_cast<const uint8_t*>(video.ownBuffer);
  uint8_t* to = static_cast<uint8_t*>(video.screen->pixels);
  int pitch = video.width * video.screen->format->BytesPerPixel;
  int height = video.height < video.screen->h ? video.height : video.screen->h;
  if (pitch == video.screen->pitch) {
    memcpy(to, from, static_cast<size_t>(height) * pitch);
    return;
  }
  int row = pitch < video.screen->pitch ? pitch : video.screen->pitch;
  for (int y = 0; y < height; y++) memcpy(to + y * video.screen->pitch, from + y * pitch, row);
}

void SdlSurfaceFlip() {
  if (!video.useHardwareSurface) CopyOwnBuffer();
  SdlSurfaceUnlock();
  SDL_Flip(video.screen);
  // A flip swaps SDL's back buffer in: the device pixels follow it.
  if (video.useHardwareSurface) SurfaceDevicePixelsSet(video.screen->pixels);
}

}  // namespace

SdlVideoState* SdlVideoStateGet() { return &video; }

int SdlSurfacePresent() { return video.screen != nullptr; }

void SdlScalePointer(int* x, int* y) {
  if (!video.screen || video.screen->w <= 0 || video.screen->h <= 0) return;
  *x = *x * video.width / video.screen->w;
  *y = *y * video.height / video.screen->h;
}

int HostSurfaceInit() { return SdlVideoInit(); }

void HostSurfaceConfigure(int fixScreenOrientation) {
  SdlSurfaceApplyHardwareSetting();
  const SurfaceDesc* device = SurfaceDeviceDesc();
  if (device->width < device->height && fixScreenOrientation == kFixOrientationPortraitTurn)
    linux_services.SurfaceSetRotation(1, 1);
}

int HostSurfaceLock() {
  if (video.useHardwareSurface) SdlSurfaceLock();
  return 0;
}

int HostSurfaceShow() {
  if (!video.screen) return 0;
  if (!video.useHardwareSurface) SdlSurfaceLock();
  SurfaceDesc destination;
  SurfaceBlitToDevice(&destination, 0, 0, 0, 0);
  SdlSurfaceFlip();
  return 0;
}

int HostSurfaceSetInt(int property, int) {
  if (property == 0) return 0;
  SetError(kErrSurface, 1, kErrorLevelRejected);
  return 1;
}

void HostSurfaceTerminate() {
  if (video.ownBuffer) HostMemoryFree(video.ownBuffer);
  video.ownBuffer = nullptr;
}

void HostSurfaceGLBind(void*, void*, void*, void*) {
  // A resizable window cannot keep a GL surface: the mode is set again without it.
  if (!video.screen || !(video.screen->flags & SDL_RESIZABLE)) return;
  SDL_Surface* screen = SDL_SetVideoMode(video.width, video.height, 0, video.screen->flags & ~SDL_RESIZABLE);
  if (!screen) return;
  video.screen = screen;
  if (video.useHardwareSurface) SurfaceDevicePixelsSet(screen->pixels);
}
// The desktop keeps its own cursor while an image loads.
void HostSurfaceWaitCursorShow() {}
