// The module table: start order, stop order, Disable switches, started bits, state blocks,
// error devices and which modules must start for the loader to go on.
#pragma once

#include <stdint.h>

#include "error_state.h"

// Started bits of moduleStartedMask (DeviceState): kMod<name> for every module of the list.
enum ModuleBit : uint32_t {
#define N7Q_DEVICE_CORE(bit, block, device) kModDeviceCore = bit,
#define N7Q_MODULE(name, bit, ...) kMod##name = bit,
#include "module_list.def"
#undef N7Q_MODULE
#undef N7Q_DEVICE_CORE
};

// The three start phases of the start-up sequence (plain masks, so that a mask and a bit
// combine without mixing enumerations).
constexpr uint32_t kPhase1Modules = kModFile | kModDebug | kModFibre | kModThreadCore | kModSurface | kModExt |
                                    kModConfig | kModTimer | kModCompression;
constexpr uint32_t kAllModules = 0xFFFFFFFFu;
constexpr uint32_t kPhase2Modules = kAllModules & ~kModMemory;
constexpr uint32_t kPhase3Modules = kModMemory;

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
  int stopPosition;            // 0 stops first
  void (*pause)();             // NULL when the module does nothing on a pause
  void (*resume)();
  void (*poll)(int64_t now);   // NULL when the module has nothing to poll
  int pollPosition;            // its place in the poll order (0 first), -1 without a poll
  uint8_t threadsOnly;         // 1: not started on a host without threads (host/host_traits.h)
};

// Rows 1-23 in start order (the device core is handled apart), as the start-up registered
// them with ModuleTableSetRows; NULL and 0 before that.
const ModuleEntry* ModuleTableRows(int* count);
// The start-up hands over the rows (module_list.def with its functions) before the first
// ModuleStart; the table keeps the pointer.
void ModuleTableSetRows(const ModuleEntry* rows, int count);

// 0 when the device core and every required module of mask run, 1 when one failed.
int ModuleStart(uint32_t mask);
// Stops the started modules of mask in the stop order (the device core last).
void ModuleStop(uint32_t mask);
// 1 when ANY of bits is started.
int ModuleIsStarted(uint32_t bits);

// The pause entries of every row in start order, started or not.
void ModulePauseAll();
// The poll entries of every row in poll order, started or not (a host step's polls).
void ModulePollAll(int64_t now);
// The resume entries of the rows whose bits are in mask, in start order, started or not.
void ModuleResume(uint32_t mask);

// Replaces rows 1-23 (same bits, other functions) so that tests can record the calls;
// NULL restores the registered rows.
void ModuleTableOverride(const ModuleEntry* rows, int count);
