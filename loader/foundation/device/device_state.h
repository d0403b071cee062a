// DeviceState: module state block 4, shared by the device core, the Device module and the
// Error module. Claimed by the first module start, released by the device core's stop.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "module_state.h"

struct OsSemaphore;

// DeviceRunStateValue is in host/host_upcalls.h, which hosts use too.

struct DeviceState {
  uint32_t ModuleStartedMask;      // one bit per started module (module table)
  int64_t LastQuickTimerMs;        // last quick timer firing, TimerElapsedMs clock
  int64_t LastFullYieldEndMs;      // end of the last full yield, TimerElapsedMs clock
  uint8_t AppExitCode;             // this run's exit code
  uint8_t CrashCode;               // this run's crash code (4, 8, 11)
  uint8_t PrevExitCode;            // previous run's exit code (DevPropLastExitCode)
  uint8_t PrevCrashCode;           // previous run's crash code
  uint32_t ThreadStateKey;         // TLS key of each thread's ThreadRuntimeState
  OsSemaphore* WaitSemaphore;      // device wait semaphore (DeviceWaitSlice)
  uint8_t PausedFlag;              // a pause happened since the application last asked
  uint8_t QuitFlag;
  uint8_t HandleCPUExceptions;
  int32_t DeviceRunState;          // DeviceRunStateValue
  int32_t OverrideArch;            // -1 = none
  int32_t OverrideVFP;             // -1 = none
  uint8_t AbiMajor;                // running image's ABI version
  uint8_t AbiMinor;
  int8_t SoftKeyAOverride;         // -1 = none, set by the host layer
  int8_t SoftKeyBOverride;
  uint8_t AppRunningFlag;          // 1 while the application's entry runs
};

enum { kDeviceStateBlockId = kStateBlockDeviceCore };

// The one DeviceState of the process.
DeviceState* DeviceStateGet();
