// Input and vibration roles until the raw devices land: no accelerometer, no vibration, no
// console keys; the key and pointer tables, the cursor.
// The SDL input settings and the joystick (arrow keys, Ok, or an accelerometer).
#include "host/host_input.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "key_ids.h"

#include <string.h>

#include "sdl_host.h"

namespace {

enum : int {
  kAxisPressAbove = 20000,    // a value beyond it presses
  kAxisReleaseBelow = 19999,  // a value within it releases
};

enum : int {
  kInputErrBadArgument = 1,
  kAbsKeyCount = kKeyAbsLast - kKeyAbsFirst + 1,
  kAnyOtherDevice = -1,
  kDeviceIdWithAlphaKeys = 15,
};
enum : int { kPointerPropAvailable = 0, kPointerPropCursorHidden = 1 };
enum : int { kKeyboardPropKeypad = 0, kKeyboardPropAlpha = 1, kKeyboardPropDirection = 2, kKeyboardPropDpadSteps = 3 };

// The real key of each abstract key 200-210 when no setting names one, by device id.
struct AbsKeyDefaults {
  int deviceId;
  uint8_t keys[kAbsKeyCount];
};
const AbsKeyDefaults kAbsKeyDefaults[] = {
    {5, {15, 17, 14, 16, 11, 9, 10, 12, 78, 72, 73}},
    {9, {23, 41, 26, 28, 10, 12, 9, 11, 46, 48, 25}},
    {4, {14, 15, 16, 17, 10, 12, 9, 11, 78, 72, 73}},
    {kAnyOtherDevice, {14, 15, 16, 17, 10, 12, 9, 11, 78, 0, 0}},
};

const JoystickKeyRule kJoystickKeyRules[kJoystickKeyRules] = {
    {0, 0, 1, kKeyRight},
    {0, 0, 0, kKeyLeft},
    {0, 1, 0, kKeyUp},
    {0, 1, 1, kKeyDown},
};

SdlInputState input_state = {0, 0, 0, {0, 0, 0},
                             {kJoystickKeyRules[0], kJoystickKeyRules[1], kJoystickKeyRules[2],
                              kJoystickKeyRules[3]},
                             nullptr};

}  // namespace

SdlInputState* SdlInputStateGet() { return &input_state; }

void SdlInputInit() {
  input_state.joystickSimulateKeys = ConfigGetBoolDefault("JoystickSimulateKeys", 0) ? 1 : 0;
  input_state.pauseOnLoseFocus = ConfigGetBoolDefault("PauseOnLoseFocus", 0) ? 1 : 0;
  // The joystick stays open across configuration loads.
  if (input_state.joystick) return;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) return;
  int count = SDL_NumJoysticks();
  if (count < 1) return;
  for (int i = 0; i < count && !input_state.joystick; i++) input_state.joystick = SDL_JoystickOpen(i);
  if (!input_state.joystick) return;
  const char* name = SDL_JoystickName(SDL_JoystickIndex(input_state.joystick));
  input_state.joystickIsAccelerometer = name && strstr(name, "accel") ? 1 : 0;
}

void SdlJoystickAxis(int axis, int value) {
  // Axes beyond the three samples carry nothing for the accelerometer.
  if (input_state.joystickIsAccelerometer && axis >= 0 && axis < kJoystickAxisSamples) {
    input_state.joystickAxisSample[axis] = value;
    const int* sample = input_state.joystickAxisSample;
    AccelerometerFeed(sample[0], -sample[1], sample[2]);
  }
  if (!input_state.joystickSimulateKeys) return;
  for (JoystickKeyRule& rule : input_state.joystickKeyRule) {
    if (rule.axis != axis) continue;
    int beyond = rule.positive ? value > kAxisPressAbove : value < -kAxisPressAbove;
    int within = rule.positive ? value <= kAxisReleaseBelow : value >= -kAxisReleaseBelow;
    if (!rule.pressed && beyond) {
      rule.pressed = 1;
      KeyEvent(rule.keyId, 1);
    } else if (rule.pressed && within) {
      rule.pressed = 0;
      KeyEvent(rule.keyId, 0);
    }
  }
}

// The console tty and the event device are not read yet: no device is opened.
int HostKeyboardInit() { return 0; }
void HostKeyboardTerminate() {}
void HostKeyboardPoll() {}

int HostKeyboardGetInt(int property) {
  switch (property) {
    case kKeyboardPropKeypad:
    case kKeyboardPropDirection: return 1;
    case kKeyboardPropAlpha: return HostDeviceGetInt(kDevPropId) == kDeviceIdWithAlphaKeys ? 1 : 0;
    case kKeyboardPropDpadSteps: return 0;
    default:
      SetError(kErrKeyboard, kInputErrBadArgument, kErrorLevelRejected);
      return -1;
  }
}

int HostKeyboardSetInt(int, int) {
  SetError(kErrKeyboard, kInputErrBadArgument, kErrorLevelRejected);
  return 1;
}

int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate) {
  return KeyDisplayName(buffer, keyId, terminate);
}

int HostKeyboardDefaultAbsKey(int abstractKey) {
  int index = abstractKey - kKeyAbsFirst;
  if (index < 0 || index >= kAbsKeyCount) return kKeyLsk;
  int id = HostDeviceGetInt(kDevPropId);
  for (const AbsKeyDefaults& row : kAbsKeyDefaults) {
    if (row.deviceId != id && row.deviceId != kAnyOtherDevice) continue;
    // The other devices' soft keys follow which side the device gives each.
    if (row.deviceId == kAnyOtherDevice && abstractKey >= kKeyAbsAsk) {
      int rskValue = abstractKey == kKeyAbsAsk ? 1 : 0;
      return HostDeviceGetInt(kDevPropSoftKeyBLeft) == rskValue ? kKeyRsk : kKeyLsk;
    }
    return row.keys[index];
  }
  return kKeyLsk;
}

// The pointer is the mouse in the window: its own cursor would cover the application's.
int HostPointerInit() {
  SDL_ShowCursor(SDL_DISABLE);
  return 0;
}
void HostPointerTerminate() {}
int HostPointerGetInt(int property) {
  switch (property) {
    case kPointerPropAvailable: return 1;
    case kPointerPropCursorHidden: return SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE ? 1 : 0;
    case 2: case 3: case 4: return 0;  // reserved
    default:
      SetError(kErrPointer, kInputErrBadArgument, kErrorLevelRejected);
      return -1;
  }
}
int HostPointerSetInt(int property, int value) {
  if (property != kPointerPropCursorHidden) {
    SetError(kErrPointer, kInputErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  SDL_ShowCursor(value == 0 ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}

int HostAccelerometerInit() { return 1; }
void HostAccelerometerTerminate() {}
int HostAccelerometerStart() { return 1; }
void HostAccelerometerStop() {}
int HostAccelerometerGetInt(int property) {
  if (property == 0) return 0;
  SetError(kErrAccelerometer, 1, kErrorLevelRejected);
  return -1;
}
void HostAccelerometerPoll(int64_t) {}

int HostVibraInit() { return 1; }
void HostVibraTerminate() {}
int HostVibraGetInt(int) { return 0; }
int HostVibraSetInt(int property, int) {
  SetError(kErrVibra, property == 1 || property == 2 ? 5 : 1, kErrorLevelRejected);
  return 1;
}
int HostVibraVibrate(int, int) {
  SetError(kErrVibra, 1000, kErrorLevelExpected);
  return 1;
}
void HostVibraStop() {}
void HostVibraPoll(int64_t) {}
