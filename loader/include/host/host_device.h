// Device roles: the device's facts and its notices.
#pragma once

#include <stdint.h>

// Device property numbers (n7qDeviceGetInt / n7qDeviceGetString), which the host answers
// where the device core does not.
enum DeviceProperty {
  kDevPropOs = 0,
  kDevPropClass = 1,
  kDevPropId = 2,
  kDevPropPhoneNumber = 3,
  kDevPropLanguage = 4,
  kDevPropRunState = 5,
  kDevPropFreeMemoryBytes = 6,
  kDevPropTotalMemoryBytes = 7,
  kDevPropArchitecture = 8,
  kDevPropAbiVersion = 9,
  kDevPropBatteryLevel = 10,
  kDevPropSoftKeyBLeft = 11,  // 1 when soft key B is on the left
  kDevPropMainsPower = 12,
  kDevPropOsVersion = 13,
  kDevPropOsMachine = 14,
  kDevPropLastExitCode = 15,
  kDevPropVfp = 16,
  kDevPropSoftKeyA = 17,
  kDevPropSoftKeyB = 18,
  kDevPropRuntimeVersion = 19,
  kDevPropLocale = 20,
  kDevPropHostName = 21,
  kDevPropLastCrashCode = 23,
  kDevPropSimText = 25,  // cleared when read
  kDevPropImsi = 26,
  kDevPropTotalMemoryKb = 29,
  kDevPropFreeMemoryKb = 30,
};

enum DeviceNotifyKind { kNotifyPause = 0, kNotifyUnpause = 1, kNotifyExit = 2 };

// First module start, before any module init: fills the host's device facts. 1 fails it.
int HostDeviceInit();

// Last step of the device core's stop (deviceCoreBit is the core's started-mask bit).
void HostDeviceTerminate(uint32_t deviceCoreBit);

// Device properties the device core does not answer itself; -1 with an error otherwise.
int HostDeviceGetInt(int property);

// Static or host-owned text valid until the next call; "" with an error for unknown numbers.
const char* HostDeviceGetString(int property);

// The two values of n7qDeviceKeepAwake, passed on unchanged; may do nothing.
void HostDeviceKeepAwake(int value0, int value1);

// kind a DeviceNotifyKind; the host acts, then passes it on to DeviceNotify.
void HostDeviceNotify(int kind, int value);
