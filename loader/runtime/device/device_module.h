// Device module: device properties and strings, version texts, pause and quit
// notifications, exit and launch requests, the volume keys, and Yield.
#pragma once

#include <stdint.h>

#include "error_state.h"
#include "host/host_device.h"
#include "n7q_abi.h"

enum { kDeviceErrorDevice = kErrDevice, kDeviceEventLimit = 24, kYieldForever = 0x7FFFFFFF };

// The 2-byte data of the volume events 17 and 18.
struct VolumeKeyEvent {
  uint8_t up;
  uint8_t veto;
};

// What the Device module needs of the services and the start-up above it, registered there
// at start-up.
struct DeviceHooks {
  // The display's rotation in quarter turns, 0-3 (the Surface module).
  int (*displayRotation)() = nullptr;
  // Queues an image to run after the current one: 0, or 1 when it cannot (the run stack).
  int (*launch)(const char* name, const char* appendText, const char* prependText) = nullptr;
  // The volumes the volume keys move, 0-256 each (the Sound, Audio and Video modules).
  struct Volume {
    int (N7Q_APPCALL* get)(int property) = nullptr;
    int (N7Q_APPCALL* set)(int property, int value) = nullptr;
  } volumes[3] = {};
};

// A module's part in a pause, an unpause and each full Yield (its module-list entries).
// Rows are walked in their order, and only for started modules.
// NULL hooks (or NULL members) leave nothing to call: rotation 0, no launch, no volumes.
void DeviceSetHooks(const DeviceHooks* hooks);

// Reads the settings OverrideArch, OverrideVFP and HandleCPUExceptions after the configuration is loaded.
void DeviceReadOverrides();
// One host step: every module's poll in the module list's poll order, then the host's
// pending events (keys, pointer, focus, quit) turned into runtime events. Run by each full
// yield step, n7qKeyboardUpdate and the error dialog's wait.
void DeviceHostStep(int64_t now);
// Pause, unpause and exit notifications from the host (queued as Device events).
void DeviceNotify(int kind, int value);
// Wakes threads waiting for an event (posted or dispatched events, fired timers).
void DeviceEventWake();
// 1 while the calling thread's yield interrupt is set.
int DeviceYieldBreakIsSet();
// Posts Device event with value as its data word.
void DeviceEventPost(int event, int value);
// One wait step of Yield: a host sleep slice of at most 5 ms, then the thread's semaphore.
void DeviceWaitSlice(int ms, int64_t now);
void VolumeKeyPressed(int up);
void VolumeKeyApply(int32_t device, int32_t event, void* data, uint32_t owner, int lastResult, uintptr_t value);
int LanguageFromLocale(const char* locale);
const char* ArchitectureName(int id);
int AppAbiAtLeast(int major, int minor);
int DisplayRotation();

N7Q_APPCALL int n7qDeviceGetInt(int property);
N7Q_APPCALL const char* n7qDeviceGetString(int property);
N7Q_APPCALL int n7qDeviceSetInt(int property, int value);
N7Q_APPCALL void n7qDeviceExit(int exitCode);
N7Q_APPCALL int n7qDeviceLaunch(const char* name, const char* appendText, const char* prependText);
N7Q_APPCALL void n7qDeviceRequestQuit();
N7Q_APPCALL int n7qDeviceQuitRequested();
N7Q_APPCALL int n7qDeviceWasPaused();
N7Q_APPCALL void n7qDeviceKeepAwake(int value0, int value1);
N7Q_APPCALL int64_t n7qDeviceYield(int ms);  // always 0
N7Q_APPCALL void n7qDeviceYieldUntilEvent(int ms);
N7Q_APPCALL void n7qDeviceUnYield();
