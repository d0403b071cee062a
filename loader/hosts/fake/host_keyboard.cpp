// Fake keyboard roles for the 32-bit x86 test build: the answers a test chooses.
#include "host/host_keyboard.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "key_ids.h"

namespace n7q_test {
// Keyboard queries are answered from variables a test sets, with key names left to the shared
// KeyDisplayName. Polling does nothing, so no key events arise here.
int keyboard_init_result = 0;
int keyboard_dpad_steps = 0;
int keyboard_dpad_steps_error = 0;
int keyboard_abs_defaults[11] = {};
}  // namespace n7q_test

using namespace n7q_test;

namespace {
enum : int { kFakeErrBadArgument = 1 };
// The count follows the array, so the assertion below stops the build if the table and the
// abstract key range drift apart.
constexpr int kAbsKeys = sizeof(keyboard_abs_defaults) / sizeof(keyboard_abs_defaults[0]);
static_assert(kAbsKeys == kKeyAbsLast - kKeyAbsFirst + 1, "one default for every abstract key");
}  // namespace

int HostKeyboardInit() { return keyboard_init_result; }

void HostKeyboardTerminate() {}

void HostKeyboardPoll() {}

int HostKeyboardGetInt(int property) {
  if (property >= 0 && property < kKeyboardPropDpadSteps) return 1;
  if (property == kKeyboardPropDpadSteps) {
    // The error is set in addition to the answer; the chosen step count is still returned.
    if (keyboard_dpad_steps_error) SetError(kErrKeyboard, kFakeErrBadArgument, kErrorLevelRejected);
    return keyboard_dpad_steps;
  }
  SetError(kErrKeyboard, kFakeErrBadArgument, kErrorLevelRejected);
  return -1;
}

int HostKeyboardSetInt(int, int) {
  SetError(kErrKeyboard, kFakeErrBadArgument, kErrorLevelRejected);
  return 1;
}

int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate) {
  return KeyDisplayName(buffer, keyId, terminate);
}

int HostKeyboardDefaultAbsKey(int abstractKey) {
  // The first abstract key maps to entry 0; keys outside the range give 0.
  int index = abstractKey - kKeyAbsFirst;
  return index >= 0 && index < kAbsKeys ? keyboard_abs_defaults[index] : 0;
}
