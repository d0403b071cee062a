// The module table: start order, stop order, Disable switches, started bits, state blocks,
// error devices and which modules must start for the loader to go on.
#pragma once

#include <stdint.h>

// Started bits of ModuleStartedMask (DeviceState).
enum ModuleBit : uint32_t {
  kModVideo = 0x00000001,
  kModSound = 0x00000002,
  kModAudio = 0x00000004,
  kModPointer = 0x00000010,
  kModKeyboard = 0x00000020,
  kModSurface = 0x00000040,
  kModVibra = 0x00000080,
  kModTimer = 0x00000100,
  kModSecureStorage = 0x00000200,
  kModDebug = 0x00002000,
  kModFile = 0x00004000,
  kModConfig = 0x00010000,
  kModMemory = 0x00020000,
  kModSocket = 0x00040000,
  kModGL = 0x00080000,
  kModError = 0x00100000,
  kModCompression = 0x00200000,
  kModCallbacks = 0x01000000,
  kModFibre = 0x02000000,
  kModCrypto = 0x04000000,
  kModExt = 0x08000000,
  kModDeviceCore = 0x10000000,
  kModAccelerometer = 0x20000000,
  kModThreadCore = 0x80000000,
};

// The three start phases of the start-up sequence.
enum : uint32_t {
  kPhase1Modules = kModFile | kModDebug | kModFibre | kModThreadCore | kModSurface | kModExt |
                   kModConfig | kModTimer | kModCompression,
  kAllModules = 0xFFFFFFFFu,
  kPhase2Modules = kAllModules & ~kModMemory,
  kPhase3Modules = kModMemory,
};

enum ModuleStartRule : uint8_t { kModuleRequired, kModuleOptional };

struct ModuleEntry {
  const char* name;            // also the end of its switch: "Disable" + name
  const char* disableSwitch;   // configuration key read just before init
  uint32_t bit;
  int (*init)();               // 0 on success
  void (*stop)();
  int stateBlock;              // -1 when the module has none
  uint32_t errorDevice;        // kNoErrorDevice when it reports none
  ModuleStartRule rule;
};

enum : uint32_t { kNoErrorDevice = 0xFFFFFFFFu };

// Rows 1-23 in start order (the device core is handled apart).
const ModuleEntry* ModuleTableRows(int* count);

// 0 when the device core and every required module of mask run, 1 when one failed.
int ModuleStart(uint32_t mask);
// Stops the started modules of mask in the stop order (the device core last).
void ModuleStop(uint32_t mask);
// 1 when ANY of bits is started.
int ModuleIsStarted(uint32_t bits);

// Replaces rows 1-23 (same bits, other functions) so that tests can record the calls;
// NULL restores the real table.
void ModuleTableOverride(const ModuleEntry* rows, int count);
