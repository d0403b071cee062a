// The pointer host: a touch screen only on a PocketPC, nothing to set, and the gate.
#include "input/wince_pointer.h"

#include <stdint.h>

#include "host/host_upcalls.h"

namespace {

enum : int {
  kDevicePropClass = 1,
  kClassPocketPc = 4002,
  kPropAvailable = 0,
  kPropLastReserved = 4,
  kErrBadArgument = 1,
};

struct PointerHostState {
  uint8_t gate = 1;  // on at program start
};
PointerHostState pointer;

}  // namespace

int WincePointerGetInt(int property) {
  if (property == kPropAvailable) return n7qDeviceGetInt(kDevicePropClass) == kClassPocketPc ? 1 : 0;
  if (property > kPropAvailable && property <= kPropLastReserved) return 0;
  SetError(kErrPointer, kErrBadArgument, kErrorLevelRejected);
  return -1;
}

int WincePointerSetInt(int, int) {
  SetError(kErrPointer, kErrBadArgument, kErrorLevelRejected);
  return 1;
}

void PointerGateOn() { pointer.gate = 1; }
void PointerGateOff() { pointer.gate = 0; }
int PointerGateIsOn() { return pointer.gate; }
