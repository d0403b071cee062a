// The SDL input settings of loader_linux and its joystick: JoystickSimulateKeys (the arrow
// keys and Ok from the joystick) and PauseOnLoseFocus, read once the configuration is
// loaded; the joystick's axes are an accelerometer's samples when it is one.
#include "sdl_host.h"

#include <string.h>

#include "host/host_upcalls.h"
#include "key_ids.h"
#include "linux_services.h"

namespace {

enum : int {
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
  input_state.joystickSimulateKeys = linux_services.ConfigGetBoolDefault("JoystickSimulateKeys", 0) ? 1 : 0;
  input_state.pauseOnLoseFocus = linux_services.ConfigGetBoolDefault("PauseOnLoseFocus", 0) ? 1 : 0;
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
    linux_services.AccelerometerFeed(sample[0], -sample[1], sample[2]);
  }
  if (!input_state.joystickSimulateKeys) return;
  for (JoystickKeyRule& rule : input_state.joystickKeyRule) {
    if (rule.axis != axis) continue;
    int beyond = rule.positive ? value > kAxisPressAbove : value < -kAxisPressAbove;
    int within = rule.positive ? value <= kAxisReleaseBelow : value >= -kAxisReleaseBelow;
    if (!rule.pressed && beyond) {
      rule.pressed = 1;
      linux_services.KeyEvent(rule.keyId, 1);
    } else if (rule.pressed && within) {
      rule.pressed = 0;
      linux_services.KeyEvent(rule.keyId, 0);
    }
  }
}
