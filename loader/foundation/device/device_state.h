// DeviceState: module state block 4, shared by the device core, the Device module and the
// Error module. Claimed by the first module start, released by the device core's stop.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "module_state.h"

struct OsSemaphore;

// DeviceRunStateValue is in host/host_upcalls.h, which hosts use too.

struct DeviceState {
  uint32_t moduleStartedMask;      // one bit per started module (module table)
  int64_t lastQuickTimerMs;        // last quick timer firing, TimerElapsedMs clock
  int64_t lastFullYieldEndMs;      // end of the last full yield, TimerElapsedMs clock
  uint8_t appExitCode;             // this run's exit code
  uint8_t crashCode;               // this run's crash code (4, 8, 11)
  uint8_t prevExitCode;            // previous run's exit code (kDevPropLastExitCode)
  uint8_t prevCrashCode;           // previous run's crash code
  uint32_t threadStateKey;         // TLS key of each thread's ThreadRuntimeState
  OsSemaphore* waitSemaphore;      // device wait semaphore (DeviceWaitSlice)
  uint8_t pausedFlag;              // a pause happened since the application last asked
  uint8_t quitFlag;
  uint8_t handleCPUExceptions;
  int32_t deviceRunState;          // DeviceRunStateValue
  int32_t overrideArch;            // -1 = none
  int32_t overrideVFP;             // -1 = none
  uint8_t abiMajor;                // running image's ABI version
  uint8_t abiMinor;
  int8_t softKeyAOverride;         // -1 = none, set by the host layer
  int8_t softKeyBOverride;
  uint8_t appRunningFlag;          // 1 while the application's entry runs
};

enum { kDeviceStateBlockId = kStateBlockDeviceCore };

// The one DeviceState of the process.
DeviceState* DeviceStateGet();
