// Accelerometer module: every raw sample the host feeds is turned to the display's
// orientation, scaled, flipped and blended into the filtered reading the application reads.
#include "config/config.h"
#include "device/device_module.h"
#include "error_state.h"
#include "host/host_accelerometer.h"
#include "host/host_upcalls.h"
#include "input/input_modules.h"
#include "module_state.h"
#include "module_table.h"

namespace {

enum : int {
  kPropAvailable = 0,
  kDampingMax = 99,
  kPercent = 100,
  kFlatZ = -1000,  // lying flat, face up
};
constexpr int64_t kReadingMax = INT32_MAX;

struct AccelerometerState {
  int32_t x, y, z;  // filtered, 1000 = 1 g
  uint8_t flipX, flipY, flipZ;
  int32_t damping;   // weight of the previous value in percent, 0-99
  int32_t scale;     // percent, 0 = no scaling
  int32_t rotation;  // extra quarter turns
  uint8_t hostSource;
  uint8_t sampling;
};

AccelerometerState state;

int Started() { return ModuleIsStarted(kModAccelerometer); }

int32_t Saturated(int64_t v) {
  if (v > kReadingMax) return static_cast<int32_t>(kReadingMax);
  if (v < -kReadingMax) return static_cast<int32_t>(-kReadingMax);
  return static_cast<int32_t>(v);
}

int32_t Filtered(int64_t fresh, int32_t old) {
  return Saturated(((kPercent - state.damping) * fresh + state.damping * static_cast<int64_t>(old)) / kPercent);
}

int Reading(const int32_t* value) {
  if (!Started()) {
    SetError(kErrAccelerometer, kErrorNotStarted, kErrorLevelRejected);
    return 0;
  }
  return state.sampling ? *value : 0;
}

}  // namespace

void AccelerometerSetScale(int percent) { state.scale = percent; }

void AccelerometerFeed(int rawX, int rawY, int rawZ) { AccelerometerFeedTurned(rawX, rawY, rawZ, 0); }

void AccelerometerFeedTurned(int rawX, int rawY, int rawZ, int hostTurns) {
  if (!Started() || !state.sampling) return;
  int64_t x = rawX, y = rawY, z = rawZ;
  switch ((DisplayRotation() + state.rotation + hostTurns) & 3) {
    case 1: x = -static_cast<int64_t>(rawY), y = rawX; break;
    case 2: x = -x, y = -y; break;
    case 3: x = rawY, y = -static_cast<int64_t>(rawX); break;
    default: break;
  }
  // A large setting times a large sample must not wrap: 64 bits, then saturated.
  if (state.scale) {
    x = Saturated(state.scale * x / kPercent);
    y = Saturated(state.scale * y / kPercent);
    z = Saturated(state.scale * z / kPercent);
  }
  if (state.flipX) x = -x;
  if (state.flipY) y = -y;
  if (state.flipZ) z = -z;
  state.x = Filtered(x, state.x);
  state.y = Filtered(y, state.y);
  state.z = Filtered(z, state.z);
}

void AccelerometerPoll(int64_t now) { HostAccelerometerPoll(now); }

int AccelerometerInit() {
  ModuleStateSet(kStateBlockAccelerometer, &state, sizeof state);
  state.flipX = ConfigGetBoolDefault("AccelFlipX", 0) ? 1 : 0;
  state.flipY = ConfigGetBoolDefault("AccelFlipY", 0) ? 1 : 0;
  state.flipZ = ConfigGetBoolDefault("AccelFlipZ", 0) ? 1 : 0;
  if (HostAccelerometerInit() != 0) {
    ModuleStateClear(kStateBlockAccelerometer, &state, sizeof state);
    return 1;
  }
  state.hostSource = 1;
  // The host may have chosen a value already (a joystick source scales): that is the default.
  int damping = ConfigGetIntDefault("AccelDampingFactor", state.damping);
  state.damping = damping < 0 ? 0 : damping > kDampingMax ? kDampingMax : damping;
  state.scale = ConfigGetIntDefault("AccelScaleFactor", state.scale);
  state.rotation = ConfigGetIntDefault("AccelRotation", state.rotation);
  return 0;
}

void AccelerometerTerminate() {
  HostAccelerometerStop();
  HostAccelerometerTerminate();
  ModuleStateClear(kStateBlockAccelerometer, &state, sizeof state);
}

int AccelerometerStarted() { return Started(); }

N7Q_APPCALL int n7qAccelerometerGetInt(int property) {
  if (property == kPropAvailable) return Started() ? 1 : 0;
  return HostAccelerometerGetInt(property);
}

N7Q_APPCALL int n7qAccelerometerGetX() { return Reading(&state.x); }
N7Q_APPCALL int n7qAccelerometerGetY() { return Reading(&state.y); }
N7Q_APPCALL int n7qAccelerometerGetZ() { return Reading(&state.z); }

N7Q_APPCALL int n7qAccelerometerStart() {
  if (!Started()) {
    SetError(kErrAccelerometer, kErrorNotStarted, kErrorLevelRejected);
    return 1;
  }
  if (state.sampling) return 0;
  state.x = 0;
  state.y = 0;
  state.z = kFlatZ;
  // On before the host's start: a source that reads its first sample at once feeds it there.
  state.sampling = 1;
  int result = HostAccelerometerStart();
  if (result != 0) state.sampling = 0;
  return result;
}

N7Q_APPCALL int n7qAccelerometerStop() {
  if (!Started()) {
    SetError(kErrAccelerometer, kErrorNotStarted, kErrorLevelRejected);
    return 0;
  }
  if (!state.sampling) return 1;
  HostAccelerometerStop();
  state.sampling = 0;
  return 0;
}
