// Pointer module: the host reports device coordinates, the module keeps them as live values
// in application-surface coordinates; n7qPointerUpdate takes the snapshot the application
// reads.
#include "input/pointer_module.h"

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_module.h"
#include "host/host_pointer.h"
#include "host/host_surface.h"
#include "host/host_upcalls.h"
#include "input/keyboard_module.h"
#include "module_state.h"
#include "module_table.h"
#include "surface/surface_module.h"
#include "timer/timer.h"

namespace {

enum : int {
  kErrNotStarted = 5,
  kNoButton = 5,  // the answer for a button or touch that does not exist
  kNoPosition = -1,
  kOnlyIfMoved = -1,
  kWheelUp = 3,
  kWheelDown = 4,
};

struct PointerState {
  uint8_t snapshot[kPointerButtons];
  uint8_t live[kPointerButtons];
  int32_t snapshotX, snapshotY;
  // Kept at full screen scale; Shown halves values only on their way to the application.
  int16_t liveX, liveY;
  uint64_t lastMotionMs;
  int32_t motionIntervalMs;  // 0: no throttling
  uint8_t capTouchArea;
};

PointerState state;

int Started() { return ModuleIsStarted(kModPointer); }

// Application coordinates in events and getters: halved, toward zero, when pixel-doubled.
int Shown(int value) { return SurfacePixelDoubled() ? value / 2 : value; }

int RefusedCoordinate() { return SetError(kErrPointer, kErrNotStarted, kErrorLevelRejected); }

}  // namespace

void PointerMotion(int x, int y, int onlyIfMoved) {
  if (!Started()) return;
  // The host reports positions on the whole screen; pixel doubling halves only the device
  // the Surface module shows the application.
  const SurfaceDesc* device = SurfaceDeviceDesc();
  // The shown device is half the screen when pixel-doubled, so a width of 240 gives w = 480,
  // matching the host's coordinates.
  int screenScale = SurfacePixelDoubled() ? 2 : 1;
  int w = device->width * screenScale, h = device->height * screenScale;
  if (state.capTouchArea) {
    // Limits the high side only, to w - 1 and h - 1. Negative values must pass, since -1 marks a
    // coordinate that was not given.
    if (x >= w) x = w - 1;
    if (y >= h) y = h - 1;
  }
  // Which coordinates the host did not give is known only before the remap.
  int xMissing = x == kNoPosition, yMissing = y == kNoPosition;
  int rotation = DisplayRotation() & 3;
  int ax = x, ay = y;
  switch (rotation) {
    // With w = 240 and rotation 1, the point (10, 20) becomes (20, 229), as 240 - 1 - 10 is 229.
    case 1: ax = y, ay = w - 1 - x; break;
    case 2: ax = w - 1 - x, ay = h - 1 - y; break;
    case 3: ax = h - 1 - y, ay = x; break;
    default: break;
  }
  // A quarter turn feeds the host's x into ay and its y into ax, so the flags must change places
  // as well. Otherwise the live value would replace the wrong axis.
  if (rotation & 1) {
    int swap = xMissing;
    xMissing = yMissing;
    yMissing = swap;
  }
  // The remapped value of a missing coordinate is meaningless, so the last live position is kept.
  if (xMissing) ax = state.liveX;
  if (yMissing) ay = state.liveY;
  if (ax < 0) ax = 0;
  if (ay < 0) ay = 0;
  // Leaves before the time stamp and the event, so an unmoved pointer changes nothing.
  if (onlyIfMoved == kOnlyIfMoved && ax == state.liveX && ay == state.liveY) return;
  state.liveX = static_cast<int16_t>(ax);
  state.liveY = static_cast<int16_t>(ay);
  state.lastMotionMs = static_cast<uint64_t>(TimerElapsedMs());
  PointerMotionEventData data = {Shown(ax), Shown(ay)};
  CallbackPost(kErrPointer, kPointerEventMotion, &data, sizeof data, 0, 0, nullptr, 0);
}

// Unlike a key release in the keyboard module, a release without a press is not dropped: it sets
// the released bit and posts its event.
void PointerButton(int button, int down, int x, int y) {
  if (!Started() || button < 0 || button >= kPointerButtons) return;
  uint8_t& live = state.live[button];
  if (!down) {
    live = static_cast<uint8_t>((live & ~kStateDown) | kStateReleased);
  } else {
    // The wheel steps repeat their presses without releases.
    if ((live & kStateDown) && button != kWheelUp && button != kWheelDown) return;
    live |= kStateDown | kStatePressed;
  }
  // Moves the pointer before the button event is built, so the event carries the new position and
  // follows any motion event. Both coordinates must be given; at an unchanged position only the
  // button event is posted.
  if (x != kNoPosition && y != kNoPosition) PointerMotion(x, y, kOnlyIfMoved);
  PointerButtonEventData data = {button, down ? 1 : 0, Shown(state.liveX), Shown(state.liveY)};
  CallbackPost(kErrPointer, kPointerEventButton, &data, sizeof data, 0, 0, nullptr, 0);
}

int PointerInit() {
  ModuleStateSet(kStateBlockPointer, &state, sizeof state);
  state.motionIntervalMs = 0;
  state.capTouchArea = ConfigGetBoolDefault("PointerCapTouchArea", 0) ? 1 : 0;
  HostPointerInit();
  return 0;
}

void PointerTerminate() {
  HostPointerTerminate();
  CallbackUnregister(kErrPointer, kPointerEventCount, -1, nullptr, 0);
  ModuleStateClear(kStateBlockPointer, &state, sizeof state);
}

N7Q_APPCALL int n7qPointerGetInt(int property) {
  // Only availability is answered here while the module is off; other properties still go to the
  // host.
  if (!Started() && property == kPointerPropAvailable) return 0;
  return HostPointerGetInt(property);
}

N7Q_APPCALL int n7qPointerSetInt(int property, int value) { return HostPointerSetInt(property, value); }

N7Q_APPCALL int n7qPointerGetState(int button) {
  if (!Started()) return 0;
  if (button < 0 || button >= kPointerButtons) return kNoButton;
  return state.snapshot[button];
}

N7Q_APPCALL int n7qPointerGetTouchState(int touchId) {
  if (!Started()) return 0;
  // Touch 0 is button 0 under another name; no other touch is tracked.
  return touchId == 0 ? state.snapshot[0] : int{kNoButton};
}

N7Q_APPCALL int n7qPointerGetX() { return Started() ? Shown(state.snapshotX) : RefusedCoordinate(); }
N7Q_APPCALL int n7qPointerGetY() { return Started() ? Shown(state.snapshotY) : RefusedCoordinate(); }

N7Q_APPCALL int n7qPointerGetTouchX(int touchId) {
  if (!Started()) return RefusedCoordinate();
  // An unknown touch id gives position 0 without an error, unlike a module that is not started.
  return touchId == 0 ? Shown(state.snapshotX) : 0;
}

N7Q_APPCALL int n7qPointerGetTouchY(int touchId) {
  if (!Started()) return RefusedCoordinate();
  return touchId == 0 ? Shown(state.snapshotY) : 0;
}

N7Q_APPCALL int n7qPointerUpdate() {
  if (!Started()) return 1;
  state.snapshotX = state.liveX;
  state.snapshotY = state.liveY;
  for (int i = 0; i < kPointerButtons; i++) {
    state.snapshot[i] = state.live[i];
    // The down bit stays for held buttons. Several wheel steps between two updates merge into one
    // pressed bit, although each posted its own event.
    state.live[i] &= static_cast<uint8_t>(~(kStatePressed | kStateReleased));
  }
  return 0;
}
