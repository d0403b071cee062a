// Keyboard and pointer roles for the 32-bit x86 test build: the answers a test chooses.
#include "host/host_input.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
// Keyboard, pointer, accelerometer and vibration calls are answered from variables that a test
// sets beforehand, and starts, stops and vibrations are counted for it to read afterwards. Polls
// do nothing, so no input events arise here. Unknown keyboard and pointer properties set an error
// as well as returning a failure value.
int keyboard_init_result = 0;
int keyboard_dpad_steps = 0;
int keyboard_dpad_steps_error = 0;
int keyboard_abs_defaults[11] = {};
int pointer_cursor_hidden = 0;
int accelerometer_init_result = 0;
int accelerometer_init_scale = 0;
int accelerometer_start_result = 0;
int accelerometer_starts = 0;
int accelerometer_stops = 0;
int vibra_init_result = 0;
int vibra_vibrates = 0;
int vibra_stops = 0;
int pointer_available = 1;
}  // namespace n7q_test

using namespace n7q_test;

namespace {
enum : int { kFakeErrBadArgument = 1, kPropDpadSteps = 3, kFirstAbsKey = 200, kAbsKeys = 11 };
enum : int { kPointerPropAvailable = 0, kPointerPropCursorHidden = 1 };
}  // namespace

int HostKeyboardInit() { return keyboard_init_result; }
void HostKeyboardTerminate() {}
void HostKeyboardPoll() {}
int HostKeyboardGetInt(int property) {
  // Properties 0 to 2 are always reported as present.
  if (property >= 0 && property < kPropDpadSteps) return 1;
  if (property == kPropDpadSteps) {
    // The error does not replace the answer: the chosen step count is still returned, so a caller
    // can meet both together.
    if (keyboard_dpad_steps_error) SetError(kErrKeyboard, kFakeErrBadArgument, kErrorLevelRejected);
    return keyboard_dpad_steps;
  }
  SetError(kErrKeyboard, kFakeErrBadArgument, kErrorLevelRejected);
  return -1;
}
int HostKeyboardSetInt(int, int) {
  // No keyboard property can be set, whatever its number.
  SetError(kErrKeyboard, kFakeErrBadArgument, kErrorLevelRejected);
  return 1;
}
int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate) {
  return KeyDisplayName(buffer, keyId, terminate);
}
int HostKeyboardDefaultAbsKey(int abstractKey) {
  // Abstract key 200 reads entry 0 and 210 reads entry 10; 199 or 211 falls outside the table and
  // gives 0.
  int index = abstractKey - kFirstAbsKey;
  return index >= 0 && index < kAbsKeys ? keyboard_abs_defaults[index] : 0;
}

int HostPointerInit() { return 0; }
void HostPointerTerminate() {}
int HostPointerGetInt(int property) {
  if (property == kPointerPropAvailable) return pointer_available;
  if (property == kPointerPropCursorHidden) return pointer_cursor_hidden;
  SetError(kErrPointer, kFakeErrBadArgument, kErrorLevelRejected);
  return -1;
}
int HostPointerSetInt(int property, int value) {
  // The cursor is the only pointer property that can be set; availability changes only through the
  // test variable.
  if (property != kPointerPropCursorHidden) {
    SetError(kErrPointer, kFakeErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  // Any non-zero value is stored as 1, so setting 5 reads back as 1.
  pointer_cursor_hidden = value != 0;
  return 0;
}

int HostAccelerometerInit() {
  // A scale of 0 means none was chosen, and a failing init passes none on.
  if (accelerometer_init_result == 0 && accelerometer_init_scale) AccelerometerSetScale(accelerometer_init_scale);
  return accelerometer_init_result;
}
void HostAccelerometerTerminate() {}
int HostAccelerometerStart() {
  accelerometer_starts++;
  return accelerometer_start_result;
}
void HostAccelerometerStop() { accelerometer_stops++; }
int HostAccelerometerGetInt(int) {
  SetError(kErrAccelerometer, kFakeErrBadArgument, kErrorLevelRejected);
  return -1;
}
void HostAccelerometerPoll(int64_t) {}

int HostVibraInit() { return vibra_init_result; }
void HostVibraTerminate() {}
// The property number itself comes back, so a test can tell which one was asked for.
int HostVibraGetInt(int property) { return property; }
int HostVibraSetInt(int, int) { return 0; }
int HostVibraVibrate(int, int) {
  // The count rises whatever vibra_init_result says, and the call always succeeds.
  vibra_vibrates++;
  return 0;
}
void HostVibraStop() { vibra_stops++; }
void HostVibraPoll(int64_t) {}
