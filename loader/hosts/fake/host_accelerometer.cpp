// Fake accelerometer roles for the 32-bit x86 test build: the answers a test chooses.
#include "host/host_accelerometer.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
// Test variables decide what starting up and starting the accelerometer return, and starts and
// stops are counted; polling does nothing, so no readings arise here.
int accelerometer_init_result = 0;
int accelerometer_init_scale = 0;
int accelerometer_start_result = 0;
int accelerometer_starts = 0;
int accelerometer_stops = 0;
}  // namespace n7q_test

using namespace n7q_test;

namespace {
enum : int { kFakeErrBadArgument = 1 };
}  // namespace

int HostAccelerometerInit() {
  // The scale is passed on only when init is set to succeed and the scale is not 0.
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
  // Every property is refused, with the error set alongside the -1.
  SetError(kErrAccelerometer, kFakeErrBadArgument, kErrorLevelRejected);
  return -1;
}

void HostAccelerometerPoll(int64_t) {}
