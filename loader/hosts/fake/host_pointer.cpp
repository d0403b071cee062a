// Fake pointer roles for the 32-bit x86 test build: the answers a test chooses.
#include "host/host_pointer.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
int pointer_cursor_hidden = 0;
int pointer_available = 1;
}  // namespace n7q_test

using namespace n7q_test;

namespace {
enum : int { kFakeErrBadArgument = 1 };
}  // namespace

int HostPointerInit() { return 0; }

void HostPointerTerminate() {}

int HostPointerGetInt(int property) {
  if (property == kPointerPropAvailable) return pointer_available;
  if (property == kPointerPropCursorHidden) return pointer_cursor_hidden;
  SetError(kErrPointer, kFakeErrBadArgument, kErrorLevelRejected);
  return -1;
}

int HostPointerSetInt(int property, int value) {
  if (property != kPointerPropCursorHidden) {
    SetError(kErrPointer, kFakeErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  pointer_cursor_hidden = value != 0;
  return 0;
}
