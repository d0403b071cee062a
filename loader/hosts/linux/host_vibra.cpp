// Vibration roles of loader_linux: there is no vibrator, so the Vibra module stays off and
// every request is refused.
#include "host/host_vibra.h"

#include "host/host_upcalls.h"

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
