// The Surface module's roles in loader_wince: the screen's size, the choice and set-up of the
// display back end, presents, and the display's quarter-turn copies.
#include "host/host_surface.h"

#include "host/host_upcalls.h"
#include "program/wince_entry.h"
#include "display/rotate_blit.h"
#include "wince_api.h"
#include "window/wince_activity.h"
#include "display/wince_display.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"

namespace {

// The rectangle an input-method composition covers.
enum : int32_t { kCompositionX = 0, kCompositionY = 186, kCompositionW = 312, kCompositionH = 29 };

// WinmobUseGDI: 0 DirectDraw (GDI when it fails), 1 GDI only, 2 and others GDI after setting
// DirectDraw up and releasing it.
enum : int { kUseDirectDraw = 0, kUseGdiOnly = 1, kUseGdiAfterDirectDraw = 2 };

// The rectangle of the application surface a playing video window covers (all zero when none
// does, which excludes nothing from the present).
void VideoWindowRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  *x = *y = *w = *h = 0;
  MediaPlayer* player = MediaHostStateGet()->current;
  if (player == nullptr || player->kind != kMediaKindVideo || !VideoWindowActive(player)) return;
  *x = VideoWindowLeft(player);
  *y = VideoWindowTop(player);
  *w = VideoWindowWidth(player);
  *h = VideoWindowHeight(player);
}

}  // namespace

// 1 without the main window.
int HostSurfaceInit() {
  wce::HWND window = WinceEntryStateGet()->mainWindow;
  if (!window) return 1;
  SurfaceDesc* device = SurfaceDeviceDesc();
  device->width = wce::GetSystemMetrics(wce::SM_CXSCREEN);
  device->height = wce::GetSystemMetrics(wce::SM_CYSCREEN);
  // What a DirectDraw surface of unknown masks keeps.
  if (device->type == 0) device->type = PixelRGB565;
  return 0;
}

void HostSurfaceConfigure(int value) {
  WinceDisplayState* d = WinceDisplayStateGet();
  WinceEntryState* entry = WinceEntryStateGet();
  d->fixScreenOrientation = value;
  WindowCaptionFromConfig();
  int mode = ConfigGetIntDefault("WinmobUseGDI", kUseDirectDraw);
  d->panelTurn = 0;
  if (entry->activity == kActivityNotShown) {
    d->toshibaTweak = value != 0 && ConfigGetBoolDefault("WinMobDisableToshibaAutorotate", 0);
    d->restoreRegistryOrientation = ConfigGetIntDefault("WinMobRestoreRegistryOrient", 0) == 1;
    if (d->restoreRegistryOrientation) d->savedRegistryAngle = RegistryAngleRead();
    DisplaySetFixedOrientation();
  }
  int directDraw = mode != kUseGdiOnly ? DirectDrawInit() : 0;
  if (mode == kUseDirectDraw && directDraw) {
    d->backend = kBackendDirectDraw;
  } else {
    if (directDraw) DirectDrawRelease();
    d->backend = kBackendGdi;
    if (!GdiSurfaceTakeBack() && !GdiSurfaceCreate()) {
      ReportError("Surface initialisation failed");
      return;
    }
    SurfaceDesc* device = SurfaceDeviceDesc();
    if (mode != kUseGdiAfterDirectDraw && d->panelTurn == 0 && device->width > device->height) d->panelTurn = 1;
  }
  // A rebuild hands a changed rotation over itself, once the set-up is done.
  if (!d->rebuilding) SurfaceDeviceRotationStore(d->deviceRotation);
  DisplayUpdateClientRect();
  n7qSurfaceSetup(static_cast<uint32_t>(SurfaceApplicationType()), 0, nullptr, SurfaceDirection());
  if (entry->activity == kActivityNotShown) entry->activity = kActivityForeground;
  d->clearRed = static_cast<uint8_t>(ConfigGetIntDefault("WinMobClearScreenR", 0));
  d->clearGreen = static_cast<uint8_t>(ConfigGetIntDefault("WinMobClearScreenG", 0));
  d->clearBlue = static_cast<uint8_t>(ConfigGetIntDefault("WinMobClearScreenB", 0));
  d->clearColour = n7qSurfaceConvertRGB(d->clearRed, d->clearGreen, d->clearBlue);
}

// The device pixels are addressable whenever a back end is set up.
int HostSurfaceLock() { return 0; }

int HostSurfaceShow() {
  WinceDisplayState* d = WinceDisplayStateGet();
  ResumeGracePresented();
  if (DeviceRunStateGet() == kRunPaused || n7qDeviceQuitRequested()) return 1;
  int32_t x, y, w, h;
  if (d->compositionFlag) {
    x = kCompositionX, y = kCompositionY, w = kCompositionW, h = kCompositionH;
  } else {
    VideoWindowRect(&x, &y, &w, &h);
  }
  SurfaceDesc destination;
  if (d->backend == kBackendDirectDraw) {
    wce::DDSURFACEDESC desc = {};
    desc.dwSize = sizeof desc;
    if (d->primary && d->primary->Lock(nullptr, &desc, wce::DDLOCK_WAITNOTBUSY, nullptr) == wce::DD_OK) {
      SurfaceBlitToDevice(&destination, x, y, w, h);
      d->primary->Unlock(nullptr);
    }
  } else if (d->dibBits) {
    SurfaceBlitToDevice(&destination, x, y, w, h);
    if (!d->resetupPending) GdiPresent();
  }
  DisplayRebuild();
  if (d->sizeChanged) {
    DisplayUpdateClientRect();
    d->sizeChanged = 0;
  }
  return 0;
}

int DisplayRebuild() {
  WinceDisplayState* d = WinceDisplayStateGet();
  if (!d->resetupPending) return 0;
  SurfaceDesc* device = SurfaceDeviceDesc();
  int32_t width = device->width, height = device->height, rotation = d->deviceRotation;
  DisplaySetFixedOrientation();
  d->rebuilding = 1;
  DisplayRecreate();
  d->rebuilding = 0;
  bool turned = d->deviceRotation != rotation || device->width != width || device->height != height;
  if (turned) KeyboardSliderUpdate();
  if (d->deviceRotation != rotation) SurfaceSetRotation(d->deviceRotation, 1);
  if (device->width != width || device->height != height) SurfaceSetDeviceSize(1, 0, 0, 0);
  d->resetupPending = 0;
  return 1;
}

int HostSurfaceSetInt(int property, int) {
  if (property == 0) return 0;
  SetError(kErrSurface, 1, kErrorLevelRejected);
  return 1;
}

void HostSurfaceTerminate() {
  if (WinceDisplayStateGet()->backend == kBackendDirectDraw) DirectDrawRelease();
  else GdiSurfaceRelease();
  GdiRetiredRelease();
}

void HostSurfaceGLBind(void*, void*, void*, void*) {}

void HostSurfaceWaitCursorShow() { wce::SetCursor(wce::LoadCursorW(nullptr, wce::IDC_WAIT)); }
