// Input and vibration roles until the raw devices land: no accelerometer, no vibration.
// The SDL input settings and the joystick (arrow keys, Ok, or an accelerometer).
#include "host/host_input.h"
#include "host/host_upcalls.h"

#include <string.h>

#include "sdl_host.h"

namespace {

enum : int {
  kKeyLeft = 9, kKeyUp = 10, kKeyRight = 11, kKeyDown = 12,
  kAxisPressAbove = 20000,    // a value beyond it presses
  kAxisReleaseBelow = 19999,  // a value within it releases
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

int HostKeyboardInit() { return 0; }
void HostKeyboardTerminate() {}
void HostKeyboardPoll() {}
int HostKeyboardGetInt(int) {
  SetError(kErrKeyboard, 1, kErrorLevelRejected);
  return -1;
}
int HostKeyboardSetInt(int, int) {
  SetError(kErrKeyboard, 1, kErrorLevelRejected);
  return 1;
}
int HostKeyboardGetKeyName(char* buffer, int, int terminate) {
  if (buffer && terminate) buffer[0] = 0;
  return 0;
}
int HostKeyboardDefaultAbsKey(int) { return 0; }

int HostPointerInit() { return 0; }
void HostPointerTerminate() {}
int HostPointerGetInt(int) {
  SetError(kErrPointer, 1, kErrorLevelRejected);
  return -1;
}
int HostPointerSetInt(int, int) {
  SetError(kErrPointer, 1, kErrorLevelRejected);
  return 1;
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
