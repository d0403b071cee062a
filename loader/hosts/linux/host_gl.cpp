// GL roles: the device's GL ES and EGL libraries by their usual names, and the native window
// and display for EGL from SDL's X11 window.
#include "host/host_gl.h"
#include "host/host_upcalls.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

enum { kWmInfoPatch = 11 };

const char* const kDefaultsES1[3] = {"libGLES_CM.so", "libEGL.so", nullptr};
const char* const kDefaultsES2[3] = {"libGLESv2.so", "libEGL.so", nullptr};

// SDL's window-manager record when the window system is X11.
int SdlX11Info(SDL_SysWMinfo* info) {
  info->version.major = 1;
  info->version.minor = 2;
  info->version.patch = kWmInfoPatch;
  return SDL_GetWMInfo(info) > 0 && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

int HostGLInit() { return GLLoad(kDefaultsES1, kDefaultsES2); }

// HostGLTerminate and HostGLGetInt: posix/host_gl.cpp.
uintptr_t HostGLGetNativeWindow() {
  SDL_SysWMinfo info;
  return SdlX11Info(&info) ? static_cast<uintptr_t>(info.info.x11.window) : 0;
}
uintptr_t HostGLGetNativeDisplay() {
  SDL_SysWMinfo info;
  return SdlX11Info(&info) ? reinterpret_cast<uintptr_t>(info.info.x11.display) : 0;
}
