#include "module_table.h"

#include "config/config.h"
#include "config/name_hash.h"
#include "device/device_state.h"
#include "host/host.h"
#include "module_list.h"
#include "module_state.h"
#include "os/os_thread.h"
#include "os/loader_clock.h"

namespace {

constexpr uint32_t kThreadExtensionId = NameHash("n7qThread");

#define ROW(name, bit, init, stop, block, dev, rule) \
  { #name, "Disable" #name, bit, init, stop, block, dev, rule }

const ModuleEntry kRows[] = {
    ROW(Callbacks, kModCallbacks, CallbackInit, CallbackTerminate, 3, kNoErrorDevice, kModuleRequired),
    ROW(File, kModFile, FileInit, FileStop, 13, 1, kModuleRequired),
    ROW(Debug, kModDebug, DebugInit, DebugTerminate, 15, 7, kModuleRequired),
    ROW(Fibre, kModFibre, FibreInit, FibreTerminate, 23, kNoErrorDevice, kModuleRequired),
    ROW(ThreadCore, kModThreadCore, ThreadCoreInit, ThreadCoreTerminate, 30, kThreadExtensionId, kModuleRequired),
    ROW(Surface, kModSurface, SurfaceInit, SurfaceTerminate, 9, 2, kModuleRequired),
    ROW(Ext, kModExt, ExtInit, ExtTerminate, 25, 24, kModuleRequired),
    ROW(Config, kModConfig, ConfigInit, ConfigTerminate, 14, 18, kModuleRequired),
    ROW(Crypto, kModCrypto, CryptoInit, CryptoTerminate, 24, 22, kModuleRequired),
    ROW(Error, kModError, ErrorInit, ErrorTerminate, 4, kNoErrorDevice, kModuleRequired),
    ROW(Memory, kModMemory, MemoryInit, MemoryTerminate, 2, 9, kModuleRequired),
    ROW(Timer, kModTimer, TimerInit, TimerTerminate, 20, 14, kModuleRequired),
    ROW(Socket, kModSocket, SocketInit, SocketStop, 17, 12, kModuleOptional),
    ROW(SecureStorage, kModSecureStorage, SecureStorageInit, SecureStorageStop, -1, 16, kModuleOptional),
    ROW(Vibra, kModVibra, VibraInit, VibraTerminate, 11, 17, kModuleOptional),
    ROW(Keyboard, kModKeyboard, KeyboardInit, KeyboardTerminate, 5, 13, kModuleOptional),
    ROW(Pointer, kModPointer, PointerInit, PointerTerminate, 26, 6, kModuleOptional),
    ROW(Accelerometer, kModAccelerometer, AccelerometerInit, AccelerometerTerminate, 27, 25, kModuleOptional),
    ROW(Sound, kModSound, SoundInit, SoundTerminate, 12, 11, kModuleOptional),
    ROW(Audio, kModAudio, AudioInit, AudioTerminate, 6, 3, kModuleOptional),
    ROW(Video, kModVideo, VideoInit, VideoTerminate, 18, 8, kModuleOptional),
    ROW(GL, kModGL, GLInit, GLTerminate, 10, 20, kModuleOptional),
    ROW(Compression, kModCompression, CompressionInit, CompressionStop, 21, 21, kModuleOptional),
};
#undef ROW

constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Not the reverse of the start order.
const uint32_t kStopOrder[] = {
    kModVideo, kModAudio, kModSound, kModPointer, kModAccelerometer, kModKeyboard, kModGL,
    kModVibra, kModTimer, kModSecureStorage, kModSocket, kModConfig, kModError, kModMemory,
    kModCrypto, kModExt, kModSurface, kModDebug, kModFile, kModCompression, kModCallbacks,
    kModThreadCore, kModFibre,
};

DeviceState device_state;

const ModuleEntry* active_rows = kRows;
int active_count = kRowCount;

const ModuleEntry* RowForBit(uint32_t bit) {
  for (int i = 0; i < active_count; ++i)
    if (active_rows[i].bit == bit) return &active_rows[i];
  return nullptr;
}

// First start since the last full stop: the device core's own set-up.
int DeviceCoreStart() {
  DeviceState* ds = &device_state;
  ds->OverrideVFP = -1;
  ds->DeviceRunState = kRunRunning;
  ds->OverrideArch = -1;
  ds->HandleCPUExceptions = 1;
  ds->ThreadStateKey = TlsKeyCreate();
  ds->WaitSemaphore = OsSemaphoreCreate(0);
  if (HostDeviceInit() != 0) return 1;
  ds->ModuleStartedMask |= kModDeviceCore;
  return 0;
}

void DeviceCoreStop() {
  DeviceState* ds = &device_state;
  HostDeviceTerminate(kModDeviceCore);
  if (ds->WaitSemaphore) OsSemaphoreDestroy(ds->WaitSemaphore);
  ds->WaitSemaphore = nullptr;
  if (ds->ThreadStateKey) TlsKeyDelete(ds->ThreadStateKey);
  ds->ThreadStateKey = 0;
  ds->ModuleStartedMask &= ~kModDeviceCore;
  ModuleStateClear(kDeviceStateBlockId, ds, sizeof(*ds));
}

}  // namespace

DeviceState* DeviceStateGet() { return &device_state; }

const ModuleEntry* ModuleTableRows(int* count) {
  if (count) *count = kRowCount;
  return kRows;
}

void ModuleTableOverride(const ModuleEntry* rows, int count) {
  active_rows = rows ? rows : kRows;
  active_count = rows ? count : kRowCount;
}

int ModuleStart(uint32_t mask) {
  ModuleStateSet(kDeviceStateBlockId, &device_state, sizeof(device_state));
  DeviceState* ds = &device_state;
  if (ds->ModuleStartedMask == 0 && DeviceCoreStart() != 0) return 1;
  ds->LastFullYieldEndMs = ClockElapsedMs();

  uint32_t want = mask & ~ds->ModuleStartedMask;
  for (int i = 0; i < active_count; ++i) {
    const ModuleEntry& row = active_rows[i];
    if (!(want & row.bit)) continue;
    // Read just before the init: the configuration is empty during the first phase.
    if (ConfigGetBoolDefault(row.disableSwitch, 0)) continue;
    if (row.init() == 0) {
      ds->ModuleStartedMask |= row.bit;
    } else if (row.rule == kModuleRequired) {
      return 1;
    }
  }
  return 0;
}

void ModuleStop(uint32_t mask) {
  DeviceState* ds = &device_state;
  uint32_t stop = mask & ds->ModuleStartedMask;
  for (uint32_t bit : kStopOrder) {
    if (!(stop & bit)) continue;
    const ModuleEntry* row = RowForBit(bit);
    if (row) row->stop();
    ds->ModuleStartedMask &= ~bit;
  }
  if (stop & kModDeviceCore) DeviceCoreStop();
}

int ModuleIsStarted(uint32_t bits) { return (device_state.ModuleStartedMask & bits) != 0 ? 1 : 0; }
