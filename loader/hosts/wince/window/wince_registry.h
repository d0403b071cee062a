// Registry helpers and the two registry tweaks a run makes while its window is in front:
// the Toshiba rotation switch off, the task-bar clock limited. Each tweak first saves the
// device's own value, or that it had none (the restore then deletes the tweak's value); a
// value that cannot be read (of another type, or in a key that cannot be opened) is left
// alone.
#pragma once

#include <stdint.h>

#include "wince_api.h"

enum : uint32_t { kRegistryNameUnits = 256, kSavedTextUnits = 4, kSavedClockUnits = kRegistryNameUnits };
// What a tweak saved of the device's value.
enum : uint8_t { kTweakUnsaved = 0, kTweakSavedValue = 1, kTweakSavedAbsent = 2 };

// Whether the Toshiba switch is tweaked is the display's byte (WinceDisplayState), set by its
// first configuration.
struct WinceTweakState {
  uint32_t savedNoRotation;
  uint8_t noRotationSaved;  // kTweak...
  // The whole text, also one longer than the three characters the clock takes.
  wce::WCHAR savedLimitedClock[kSavedClockUnits];
  uint8_t limitedClockSaved;  // kTweak...
};
WinceTweakState* WinceTweakStateGet();

// Subkey and value name are the system's narrow text (at most 255 characters each; a longer
// one names no key). A key that cannot be opened makes each do nothing; the readers then
// answer 1.
int RegistryReadString(wce::HKEY root, const char* subkey, const char* name, wce::WCHAR* buffer,
                       uint32_t capacity);
int RegistryReadDword(wce::HKEY root, const char* subkey, const char* name, uint32_t* out);
// value: a WCHAR text when isString, else a uint32_t.
void RegistryWriteValue(wce::HKEY root, const char* subkey, const char* name, int isString,
                        const void* value);
void RegistryWriteDword(wce::HKEY root, const char* subkey, const char* name, uint32_t value);
// Reads the old value into oldSlot (a uint32_t, or kSavedTextUnits WCHARs when isString),
// then writes newValue (as RegistryWriteValue takes it). 0 when the old value was read and the
// new one written; 1 when the old value could not be read, and then nothing is written.
int RegistryExchangeValue(wce::HKEY root, const char* subkey, const char* name, int isString,
                          void* oldSlot, const void* newValue);

// The window came to the front: each tweak whose condition holds is exchanged (a value saved
// before stays saved), then HKLM is flushed.
void RegistryTweaksApply();
// The resume grace's write: with the Toshiba tweak on, "NoRotation" := 1 (the device's value
// saved first when none is), then HKLM is flushed.
void RegistryRotationSwitchWrite();
// Each tweak whose condition holds now and whose device value was saved gets it back (a value
// the device did not have is deleted).
void RegistryTweaksRestore();
