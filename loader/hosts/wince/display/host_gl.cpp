// GL roles of loader_wince: the display driver's GL ES and EGL libraries (loaded once, kept
// for later runs), the EGL version, and the main window and display EGL binds to.
#include "host/host_gl.h"

#include "host/host_upcalls.h"
#include "wince_api.h"
#include "display/wince_display.h"
#include "program/wince_entry.h"

namespace {

// The libraries by name, for GL ES 1.x and 2.0. 1.x has two GL libraries (the common and the
// common-lite profile) before EGL; 2.0 has one, so its third slot stays empty.
const char* const kGLES1Names[3] = {"libGLES_CM.dll", "libGLES_CL.dll", "libEGL.dll"};
const char* const kGLES2Names[3] = {"libGLESv2.dll", "libEGL.dll", nullptr};

enum : uint32_t { kEglDefaultVersion = 0x101, kEglForcedGL1 = 0x101, kEglForcedOther = 0x105 };
enum : wce::DWORD { kNativeWindowFullScreen = 0x2A };

struct WinceGLState {
  uint32_t eglVersion;      // major * 256 + minor; 0 while GL is unavailable
  uintptr_t nativeDisplay;  // the window DC (WinMobEGLUseDC) or 0, the default display
};
WinceGLState gl;

typedef void* (*EglGetDisplayFn)(uintptr_t display);
typedef unsigned (*EglInitializeFn)(void* display, int32_t* major, int32_t* minor);
typedef unsigned (*EglTerminateFn)(void* display);

// The EGL version the default display reports, 0 when it cannot be asked.
uint32_t EglVersionProbe() {
  auto getDisplay = reinterpret_cast<EglGetDisplayFn>(GLLibraryEntry("eglGetDisplay"));
  auto initialize = reinterpret_cast<EglInitializeFn>(GLLibraryEntry("eglInitialize"));
  auto terminate = reinterpret_cast<EglTerminateFn>(GLLibraryEntry("eglTerminate"));
  if (!getDisplay || !initialize || !terminate) return 0;
  void* display = getDisplay(0);
  int32_t major = 0, minor = 0;
  uint32_t version = 0;
  if (initialize(display, &major, &minor)) version = static_cast<uint32_t>(major * 256 + minor);
  terminate(display);
  return version;
}

}  // namespace

int HostGLInit() {
  gl = WinceGLState{};
  // Bare names, found where the system looks for them: the program's own folder first (the
  // data folder, which a game may ship its own GL library in), then "\Windows".
  if (GLLoad(kGLES1Names, kGLES2Names) != 0) return 0;  // GL stays unavailable
  wce::HWND window = WinceEntryStateGet()->mainWindow;
  if (ConfigGetIntDefault("WinMobEGLUseDC", 0) != 0 && window) {
    gl.nativeDisplay = reinterpret_cast<uintptr_t>(wce::GetWindowDC(window));
  }
  if (ConfigGetIntDefault("GLForceDLLVersion", 0) != 0) {
    gl.eglVersion = (GLVersionQuery(0) >> 8) == 1 ? kEglForcedGL1 : kEglForcedOther;
  } else {
    gl.eglVersion = EglVersionProbe();
  }
  if (gl.eglVersion == 0) gl.eglVersion = kEglDefaultVersion;
  return 0;
}

// The EGL objects go; the libraries stay loaded for the next run.
void HostGLTerminate() {
  GLEglReleaseAll();
  if (gl.nativeDisplay) wce::ReleaseDC(WinceEntryStateGet()->mainWindow, reinterpret_cast<wce::HDC>(gl.nativeDisplay));
  gl.nativeDisplay = 0;
}

int HostGLGetInt(int property) {
  if (property == 0) return GLLibraryLoaded() ? static_cast<int>(GLVersionQuery(0)) : 0;
  if (property == 1) return GLLibraryLoaded() ? static_cast<int>(gl.eglVersion) : 0;
  SetError(kErrGL, 1, kErrorLevelRejected);
  return -1;
}

// EGL draws into the whole screen: full screen, and the display is rebuilt at the next present
// or buffer swap.
uintptr_t HostGLGetNativeWindow() {
  wce::HWND window = WinceEntryStateGet()->mainWindow;
  wce::SHFullScreen(window, kNativeWindowFullScreen);
  WinceDisplayStateGet()->resetupPending = 1;
  return reinterpret_cast<uintptr_t>(window);
}

uintptr_t HostGLGetNativeDisplay() { return gl.nativeDisplay; }
