// Vibra module: checks the requests and hands them to the host's motor, which keeps its own
// state (minimum level, end of the current vibration); the module keeps only its enabled flag.
#include "error_state.h"
#include "host/host_vibra.h"
#include "input/input_modules.h"
#include "module_state.h"
#include "module_table.h"

namespace {

enum : uint32_t { kPropAvailable = 0, kPropLast = 2 };
enum : int32_t { kErrBadArgument = 1 };

VibraState state;

int Started() { return ModuleIsStarted(kModVibra); }

}  // namespace

VibraState* VibraStateGet() { return &state; }

int VibraStarted() { return Started(); }

void VibraPoll(int64_t now) { HostVibraPoll(now); }

int VibraInit() {
  ModuleStateSet(kStateBlockVibra, &state, sizeof state);
  state.enabled = 1;
  if (HostVibraInit() == 0) return 0;
  // No motor: the module stays off and its block free.
  ModuleStateClear(kStateBlockVibra, &state, sizeof state);
  return 1;
}

void VibraTerminate() {
  HostVibraTerminate();
  ModuleStateClear(kStateBlockVibra, &state, sizeof state);
}

N7Q_APPCALL int n7qVibraGetInt(int property) {
  if (!Started() && static_cast<uint32_t>(property) == kPropAvailable) return 0;
  if (static_cast<uint32_t>(property) > kPropLast) {
    SetError(kErrVibra, kErrBadArgument, kErrorLevelRejected);
    return -1;
  }
  return HostVibraGetInt(property);
}

N7Q_APPCALL int n7qVibraSetInt(int property, int value) {
  if (static_cast<uint32_t>(property) > kPropLast) {
    SetError(kErrVibra, kErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  return HostVibraSetInt(property, value);
}

N7Q_APPCALL int n7qVibraStop() {
  if (!Started()) {
    SetError(kErrVibra, kErrorNotStarted, kErrorLevelRejected);
    return 0;
  }
  HostVibraStop();
  return 0;
}

N7Q_APPCALL int n7qVibraVibrate(int level, int ms) {
  if (!Started()) {
    SetError(kErrVibra, kErrorNotStarted, kErrorLevelRejected);
    return 1;
  }
  return HostVibraVibrate(level, ms);
}
