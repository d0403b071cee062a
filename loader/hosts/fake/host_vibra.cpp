// Fake vibration roles for the 32-bit x86 test build: the vibrations counted.
#include "host/host_vibra.h"

#include "host_fake_control.h"

namespace n7q_test {
int vibra_init_result = 0;
int vibra_vibrates = 0;
int vibra_stops = 0;
}  // namespace n7q_test

using namespace n7q_test;

int HostVibraInit() { return vibra_init_result; }

void HostVibraTerminate() {}

int HostVibraGetInt(int property) { return property; }

int HostVibraSetInt(int, int) { return 0; }

int HostVibraVibrate(int, int) {
  vibra_vibrates++;
  return 0;
}

void HostVibraStop() { vibra_stops++; }

void HostVibraPoll(int64_t) {}
