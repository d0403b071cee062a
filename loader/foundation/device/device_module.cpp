// Device module: the properties and quit state the start-up sequence needs. The full
// property table, pause handling and Yield arrive with the Device service.
#include "device/device_module.h"

#include "config/config.h"
#include "device/device_state.h"
#include "host/host.h"
#include "module_table.h"
#include "timer/timer.h"

namespace {
constexpr int kDevPropLastExitCode = 15;
constexpr int kDevPropLastCrashCode = 23;
}  // namespace

// An override of -1 leaves the stored value alone. HandleCPUExceptions passes its present value as
// the default, so a missing setting changes nothing.
void DeviceReadOverrides() {
  DeviceState* ds = DeviceStateGet();
  int arch = ConfigGetIntDefault("OverrideArch", -1);
  if (arch != -1) ds->OverrideArch = arch;
  int vfp = ConfigGetIntDefault("OverrideVFP", -1);
  if (vfp != -1) ds->OverrideVFP = vfp;
  ds->HandleCPUExceptions = static_cast<uint8_t>(ConfigGetBoolDefault("HandleCPUExceptions", ds->HandleCPUExceptions));
  HostApplyConfig();
}

// The exit and crash codes come from the previous run's fields, not this run's; other properties
// are the host's to answer.
N7Q_APPCALL int n7qDeviceGetInt(int property) {
  DeviceState* ds = DeviceStateGet();
  if (property == kDevPropLastExitCode) return ds->PrevExitCode;
  if (property == kDevPropLastCrashCode) return ds->PrevCrashCode;
  return HostDeviceGetInt(property);
}

// Until the device core has started, the answer is 0 without reading the flag.
N7Q_APPCALL int n7qDeviceQuitRequested() {
  if (!ModuleIsStarted(kModDeviceCore)) return 0;
  return DeviceStateGet()->QuitFlag;
}

N7Q_APPCALL void n7qDeviceRequestQuit() {
  // Set before the wake, so that a thread woken by it finds the request already there.
  DeviceStateGet()->QuitFlag = 1;
  HostYieldWake();
}

N7Q_APPCALL void n7qDeviceYield(int ms) { HostPollEvents(TimerElapsedMs()); }

void DeviceEventWake() {}
