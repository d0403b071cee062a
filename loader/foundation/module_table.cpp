#include "module_table.h"

#include "config/config.h"
#include "device/device_state.h"
#include "host/host.h"
#include "host/host_traits.h"
#include "module_state.h"
#include "os/os_thread.h"
#include "os/loader_clock.h"

namespace {

DeviceState device_state;

// The rows the start-up registered, and the rows in use (the same, or a test's).
const ModuleEntry* registered_rows = nullptr;
int registered_count = 0;
const ModuleEntry* active_rows = nullptr;
int active_count = 0;

const ModuleEntry* RowAtStopPosition(int position) {
  for (int i = 0; i < active_count; ++i)
    if (active_rows[i].stopPosition == position) return &active_rows[i];
  return nullptr;
}

const ModuleEntry* RowAtPollPosition(int position) {
  for (int i = 0; i < active_count; ++i)
    if (active_rows[i].poll && active_rows[i].pollPosition == position) return &active_rows[i];
  return nullptr;
}

// The thread-state key and the wait semaphore, made by the device core's start.
void DeviceCoreFreeObjects(DeviceState* ds) {
  if (ds->waitSemaphore) OsSemaphoreDestroy(ds->waitSemaphore);
  ds->waitSemaphore = nullptr;
  if (ds->threadStateKey) TlsKeyDelete(ds->threadStateKey);
  ds->threadStateKey = 0;
}

// First start since the last full stop: the device core's own set-up.
int DeviceCoreStart() {
  DeviceState* ds = &device_state;
  ds->overrideVFP = -1;
  ds->deviceRunState = kRunRunning;
  ds->overrideArch = -1;
  ds->softKeyAOverride = -1;
  ds->softKeyBOverride = -1;
  ds->handleCPUExceptions = 1;
  if (HostTraitsGet()->threads) {
    ds->threadStateKey = TlsKeyCreate();
    ds->waitSemaphore = OsSemaphoreCreate(0);
  } else {
    // One record for the process, fresh for each start.
    ThreadRuntimeStateCreate();
  }
  if (HostDeviceInit() != 0) {
    // The next start begins again from nothing: leave no key or semaphore behind for it.
    DeviceCoreFreeObjects(ds);
    ModuleStateClear(kDeviceStateBlockId, ds, sizeof(*ds));
    return 1;
  }
  ds->moduleStartedMask |= kModDeviceCore;
  return 0;
}

void DeviceCoreStop() {
  DeviceState* ds = &device_state;
  if (void (*releaseDisplay)() = HostTraitsGet()->releaseDisplay) releaseDisplay();
  HostDeviceTerminate(kModDeviceCore);
  DeviceCoreFreeObjects(ds);
  ds->moduleStartedMask &= ~kModDeviceCore;
  ModuleStateClear(kDeviceStateBlockId, ds, sizeof(*ds));
}

}  // namespace

DeviceState* DeviceStateGet() { return &device_state; }

const ModuleEntry* ModuleTableRows(int* count) {
  if (count) *count = registered_count;
  return registered_rows;
}

void ModuleTableSetRows(const ModuleEntry* rows, int count) {
  registered_rows = rows;
  registered_count = rows ? count : 0;
  active_rows = registered_rows;
  active_count = registered_count;
}

void ModuleTableOverride(const ModuleEntry* rows, int count) {
  active_rows = rows ? rows : registered_rows;
  active_count = rows ? count : registered_count;
}

int ModuleStart(uint32_t mask) {
  // Nothing can start before the start-up has handed over the rows.
  if (!active_rows) return 1;
  ModuleStateSet(kDeviceStateBlockId, &device_state, sizeof(device_state));
  DeviceState* ds = &device_state;
  if (ds->moduleStartedMask == 0 && DeviceCoreStart() != 0) return 1;
  ds->lastFullYieldEndMs = ClockElapsedMs();

  uint32_t want = mask & ~ds->moduleStartedMask;
  for (int i = 0; i < active_count; ++i) {
    const ModuleEntry& row = active_rows[i];
    if (!(want & row.bit)) continue;
    if (row.threadsOnly && !HostTraitsGet()->threads) continue;
    // Read just before the init: the configuration is empty during the first phase.
    if (ConfigGetBoolDefault(row.disableSwitch, 0)) continue;
    if (row.init() == 0) {
      ds->moduleStartedMask |= row.bit;
    } else if (row.rule == kModuleRequired) {
      return 1;
    }
  }
  return 0;
}

void ModuleStop(uint32_t mask) {
  DeviceState* ds = &device_state;
  uint32_t stop = mask & ds->moduleStartedMask;
  // Every module runs on the device core, and releasing its state block clears the started
  // mask: whatever still runs stops first, or no later stop would reach it.
  if (stop & kModDeviceCore) stop = ds->moduleStartedMask;
  for (int position = 0; position < active_count; ++position) {
    const ModuleEntry* row = RowAtStopPosition(position);
    if (!row || !(stop & row->bit)) continue;
    row->stop();
    ds->moduleStartedMask &= ~row->bit;
  }
  if (stop & kModDeviceCore) DeviceCoreStop();
}

int ModuleIsStarted(uint32_t bits) { return (device_state.moduleStartedMask & bits) != 0 ? 1 : 0; }

void ModulePauseAll() {
  for (int i = 0; i < active_count; ++i)
    if (active_rows[i].pause) active_rows[i].pause();
}

void ModuleResume(uint32_t mask) {
  for (int i = 0; i < active_count; ++i)
    if ((active_rows[i].bit & mask) && active_rows[i].resume) active_rows[i].resume();
}

void ModulePollAll(int64_t now) {
  if (const uint32_t* order = HostTraitsGet()->pollOrder) {
    for (; *order; ++order)
      for (int i = 0; i < active_count; ++i)
        if (active_rows[i].bit == *order && active_rows[i].poll) active_rows[i].poll(now);
    return;
  }
  // The places are 0, 1, 2 ... without a gap (the list is checked when it is built).
  for (int position = 0; position < active_count; ++position) {
    const ModuleEntry* row = RowAtPollPosition(position);
    if (!row) return;
    row->poll(now);
  }
}
