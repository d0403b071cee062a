// Splash screen. Every progress call also yields and updates the keyboard: nothing else pumps
// events while an image loads.
#include "startup/splash.h"

#include "config/config.h"
#include "device/device_module.h"
#include "error_state.h"
#include "files/file_module.h"
#include "host/host_surface.h"
#include "input/keyboard_module.h"
#include "sound/media_modules.h"
#include "startup/loader_state.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"
#include "timer/timer.h"

namespace {

constexpr int kMinDurationDefault = 1000;
constexpr int kWaitCursorTimeoutDefault = 1000;
constexpr int kImageSizeAbsent = -1;

struct SplashState {
  uint8_t pending;       // drawn at the next call
  int64_t startTime;     // when it was drawn (run clock)
  int32_t minDuration;
  uint8_t nothingShown;  // no colour and no image went up: nothing to wait for
  int32_t waitCursorTimeout;  // ms after drawing until the wait cursor shows
  uint8_t waitCursorShown;
};

SplashState splash;

// Fills the application surface with one colour, pixel by pixel at the surface's own size.
void FillSurface(uint32_t colour) {
  uint8_t* row = static_cast<uint8_t*>(n7qSurfacePtr());
  if (!row) return;
  int32_t width = n7qSurfaceGetInt(kPropAppWidth);
  int32_t height = n7qSurfaceGetInt(kPropAppHeight);
  int32_t pitch = n7qSurfaceGetInt(kPropAppPitch);
  int bytes = PixelBytes(static_cast<uint32_t>(n7qSurfaceGetInt(kPropAppType)));
  if (bytes == 0) return;
  for (int32_t y = 0; y < height; ++y, row += pitch)
    for (int32_t x = 0; x < width; ++x) PixelWrite(row + x * bytes, bytes, colour);
}

// The image through the Video module; 1 when it went up.
int ShowImage(const char* name) {
  if (!n7qFileCheckExists(name)) {
    ReportError("Splashscreen not found: %s.  Is this file included in your assets?", name);
    return 0;
  }
  if (!n7qVideoIsCodecSupported(kVideoCodecJpeg)) return 0;
  int32_t width = kImageSizeAbsent;
  int32_t height = kImageSizeAbsent;
  bool hasWidth = ConfigGetInt("SplashscreenWidth", &width) == 0;
  bool hasHeight = ConfigGetInt("SplashscreenHeight", &height) == 0;
  if (hasWidth != hasHeight) ReportError("SplashscreenWidth should co-exist with SplashscreenHeight.");
  int32_t surfaceWidth = n7qSurfaceGetInt(kPropAppWidth);
  int32_t surfaceHeight = n7qSurfaceGetInt(kPropAppHeight);
  if (!hasWidth) width = surfaceWidth;
  if (!hasHeight) height = surfaceHeight;
  int32_t x = 0;
  int32_t y = 0;
  if (hasWidth && hasHeight) {
    x = surfaceWidth / 2 - width / 2;
    y = surfaceHeight / 2 - height / 2;
  }
  return n7qVideoPlay(name, 0, x, y, width, height) == 0;
}

void Draw() {
  InternalCallScope internal;
  splash.minDuration = ConfigGetIntDefault("SplashMinDuration", kMinDurationDefault);
  splash.waitCursorTimeout = ConfigGetIntDefault("WaitCursorTimeout", kWaitCursorTimeoutDefault);
  static const char* const kColourKeys[] = {"SplashScreenBkR", "SplashScreenBkG", "SplashScreenBkB"};
  int32_t rgb[3] = {0, 0, 0};
  bool coloured = false;
  for (int i = 0; i < 3; ++i)
    if (ConfigGetInt(kColourKeys[i], &rgb[i]) == 0) coloured = true;
  if (coloured) {
    FillSurface(n7qSurfaceConvertRGB(static_cast<uint32_t>(rgb[0]), static_cast<uint32_t>(rgb[1]),
                                     static_cast<uint32_t>(rgb[2])));
    n7qSurfaceShow();
  } else if (LoaderStateGet()->runStackDepth == 0) {
    // The first image of the process: what the surface holds goes up as it is.
    n7qSurfaceShow();
  }
  char name[kConfigStringMax + 1];
  if (ConfigGetString("Splashscreen", name) == 0) {
    if (!ShowImage(name)) splash.nothingShown = 1;
  } else if (!coloured) {
    splash.nothingShown = 1;
  }
  splash.startTime = n7qTimerGetRunMs();
}

}  // namespace

void SplashProgress(int progress) {
  if (progress == kSplashStart) {
    splash.pending = 1;
    splash.startTime = n7qTimerGetRunMs();
    splash.nothingShown = 0;
    splash.waitCursorShown = 0;
    n7qKeyboardUpdate();
  } else if (!splash.pending && !splash.waitCursorShown &&
             n7qTimerGetRunMs() - splash.startTime >= splash.waitCursorTimeout) {
    // A load that takes long shows the system's wait cursor, once.
    splash.waitCursorShown = 1;
    HostSurfaceWaitCursorShow();
  }
  for (;;) {
    n7qDeviceYield(0);
    if (n7qDeviceQuitRequested()) return;
    if (splash.pending) {
      splash.pending = 0;
      Draw();
    }
    n7qKeyboardUpdate();
    if (progress != kSplashLoaded) return;
    if (splash.nothingShown || n7qTimerGetRunMs() - splash.startTime >= splash.minDuration) break;
  }
  n7qVideoStop();
}
