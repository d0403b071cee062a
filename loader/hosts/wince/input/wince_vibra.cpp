// The vibration host: which motor, the gate of each request, and the timing the poll ends.
#include "input/wince_vibra.h"

#include "host/host_upcalls.h"
#include "wince_api.h"

namespace {

enum : int {
  kDevicePropClass = 1,
  kClassSmartPhone = 4001,
  kClassPocketPc = 4002,
  kPropAvailable = 0,
  kPropEnabled = 1,
  kPropMinimumLevel = 2,
  kErrBadArgument = 1,
  kErrNotStarted = 5,
  kErrDeviceFailed = 6,
  kErrRefused = 1000,
  kCapsFrequencies = 1,
};

WinceVibraState vibra;

int DeviceClass() { return n7qDeviceGetInt(kDevicePropClass); }

// Neither branch gives an end time: the SmartPhone motor is started with an infinite duration, and
// an LED stays on until it is switched off. The vibration therefore ends only through
// WinceVibraStop, called directly or by the poll. Nonzero means the motor took the request.
int MotorOn() {
  if (DeviceClass() == kClassSmartPhone) return wce::Vibrate(0, nullptr, wce::TRUE, wce::VIBRATE_INFINITE) >= 0;
  return NLedSet(vibra.ledIndex, 1);
}

// Gives 1, the failure result of the set and vibrate roles, so a caller can record the error and
// leave in one return statement.
int Refuse(int code) {
  SetError(kErrVibra, code, kErrorLevelRejected);
  return 1;
}

}  // namespace

WinceVibraState* WinceVibraStateGet() { return &vibra; }

int NLedCount() {
  wce::NLED_COUNT_INFO info{};
  if (!wce::NLedGetDeviceInfo(wce::NLED_COUNT_INFO_ID, &info)) return 0;
  return static_cast<int8_t>(info.cLeds);
}

// The index check lets callers pass ledIndex as it stands: -1, no motor, gives 0 without a call to
// the device.
int NLedSet(int index, int on) {
  if (index < 0) return 0;
  wce::NLED_SETTINGS_INFO settings{};
  settings.LedNum = static_cast<wce::UINT>(index);
  settings.OffOnBlink = on ? 1 : 0;
  return wce::NLedSetDevice(wce::NLED_SETTINGS_INFO_ID, &settings) ? 1 : 0;
}

int WinceVibraInit() {
  vibra = WinceVibraState{};
  vibra.enabled = 1;
  int deviceClass = DeviceClass();
  if (deviceClass == kClassPocketPc) {
    // The last LED counts as the motor unless the setting names a lower one. With 3 LEDs the index
    // is 2; a setting of 0 or 1 replaces it, while -1 or 5 leaves it at 2. With no LEDs it becomes
    // -1, and no setting can pass the test.
    vibra.ledIndex = static_cast<int8_t>(NLedCount() - 1);
    int32_t chosen = ConfigGetIntDefault("WinMobVibraMotorID", -1);
    if (chosen >= 0 && chosen < vibra.ledIndex) vibra.ledIndex = static_cast<int8_t>(chosen);
  } else if (deviceClass != kClassSmartPhone && NLedCount() <= 0) {
    // A device without LEDs has no motor to drive: LED 0 would be none.
    vibra.ledIndex = -1;
  }
  return 0;
}

int WinceVibraGetInt(int property) {
  switch (property) {
    case kPropAvailable:
      if (DeviceClass() == kClassSmartPhone) return wce::VibrateGetDeviceCaps(kCapsFrequencies) >= 1 ? 1 : 0;
      return vibra.ledIndex >= 0 ? 1 : 0;
    case kPropEnabled: return vibra.enabled;
    case kPropMinimumLevel: return static_cast<int>(vibra.minimumLevel);
    default: SetError(kErrVibra, kErrBadArgument, kErrorLevelRejected); return -1;
  }
}

int WinceVibraSetInt(int property, int value) {
  switch (property) {
    case kPropEnabled: vibra.enabled = value != 0 ? 1 : 0; return 0;
    case kPropMinimumLevel: vibra.minimumLevel = static_cast<uint32_t>(value); return 0;
    default: return Refuse(kErrBadArgument);
  }
}

// The level only decides whether the request passes; the motor is not given a strength. A request
// turned down by the first three checks leaves the timing of a vibration already running
// unchanged.
int WinceVibraVibrate(int level, int ms) {
  if (!vibra.enabled) return Refuse(kErrRefused);
  if (static_cast<uint32_t>(level) < vibra.minimumLevel) return Refuse(kErrRefused);
  if (!MotorOn()) return Refuse(kErrDeviceFailed);
  vibra.duration = static_cast<uint64_t>(static_cast<uint32_t>(ms));
  vibra.startTime = static_cast<uint64_t>(n7qTimerGetMs());
  if (vibra.startTime == 0) {
    // 0 means idle: this vibration cannot be timed, and runs until the next stop.
    vibra.duration = 0;
    return Refuse(kErrDeviceFailed);
  }
  return 0;
}

void WinceVibraStop() {
  if (DeviceClass() == kClassSmartPhone) {
    wce::VibrateStop();
  } else {
    NLedSet(vibra.ledIndex, 0);
  }
}

void WinceVibraPoll(int64_t now) {
  if (!VibraStarted()) {
    SetError(kErrVibra, kErrNotStarted, kErrorLevelRejected);
    return;
  }
  // With a start at 1000 and a duration of 200, the first poll at 1200 or later stops the motor.
  // Clearing startTime then keeps later polls from stopping it again.
  if (vibra.startTime != 0 && static_cast<uint64_t>(now) - vibra.startTime >= vibra.duration) {
    WinceVibraStop();
    vibra.startTime = 0;
    vibra.duration = 0;
  }
}
