// The registry through the shell's value functions on a key opened for each call.
#include "wince_registry.h"

#include "host/host_upcalls.h"
#include "wince_device.h"
#include "wince_display.h"

namespace {

// Opens the key anew for every registry access, and on top of that switches two device settings: a
// NoRotation number and a LimitedClock text. Applying first saves the device's value in
// tweak_state and then writes its own; restoring writes the saved value back and clears its flag,
// so that the next apply reads the device again. A setting that cannot be read is not written
// either, since there would be nothing to restore.
WinceTweakState tweak_state;

const char kToshibaKey[] = "SOFTWARE\\Toshiba\\Settings\\6Sensor";
const char kNoRotation[] = "NoRotation";
const char kTaskbarKey[] = "SOFTWARE\\Microsoft\\Shell\\Taskbar";
const char kLimitedClock[] = "LimitedClock";

// Measures before converting: the count leaves out the terminator, so kRegistryNameUnits - 1
// characters are the most that fit. Text that cannot be converted counts as the largest size_t and
// is refused by the same comparison.
bool Widen(const char* text, wce::WCHAR* out) {
  if (!text || wce::mbstowcs(nullptr, text, 0) >= kRegistryNameUnits) return false;
  wce::mbstowcs(out, text, kRegistryNameUnits);
  return true;
}

// Opens root\subkey and hands the open key and the wide value name to use; false when the
// names do not fit or the key cannot be opened.
template <typename F>
bool OnKey(wce::HKEY root, const char* subkey, const char* name, F use) {
  wce::WCHAR wideKey[kRegistryNameUnits], wideName[kRegistryNameUnits];
  if (!Widen(subkey, wideKey) || !Widen(name, wideName)) return false;
  wce::HKEY key;
  if (wce::RegOpenKeyExW(root, wideKey, 0, 0, &key) != wce::ERROR_SUCCESS) return false;
  // The outcome is kept rather than returned at once, so that the key is closed whether use
  // succeeded or not.
  bool done = use(key, wideName);
  wce::RegCloseKey(key);
  return done;
}

bool ToshibaHolds() { return WinceDisplayStateGet()->toshibaTweak != 0; }
bool ClockHolds() {
  return WinceDeviceStateGet()->deviceClass == kDeviceClassPocketPc && ConfigGetBoolDefault("RegistryHideClock", 1);
}

// Saves the device's value when none is saved yet; true when one is saved.
bool SaveNoRotation() {
  // Once saved, the value is not read again, because the registry may by then hold the tweak's own
  // 1. If the device had 0, a second read would save 1 and the restore would write 1 instead of 0.
  if (!tweak_state.noRotationSaved &&
      RegistryReadDword(wce::HKEY_LOCAL_MACHINE, kToshibaKey, kNoRotation, &tweak_state.savedNoRotation) == 0) {
    tweak_state.noRotationSaved = 1;
  }
  return tweak_state.noRotationSaved;
}

void TweakNoRotation() {
  // A value that was never read cannot be given back, so it is left as the device has it.
  if (SaveNoRotation()) RegistryWriteDword(wce::HKEY_LOCAL_MACHINE, kToshibaKey, kNoRotation, 1);
}

void TweakLimitedClock() {
  static const wce::WCHAR kOne[] = u"1";
  // Writes only: an exchange here would replace the saved text with the "1" of an earlier call.
  if (tweak_state.limitedClockSaved) {
    RegistryWriteValue(wce::HKEY_CURRENT_USER, kTaskbarKey, kLimitedClock, 1, kOne);
  } else if (RegistryExchangeValue(wce::HKEY_CURRENT_USER, kTaskbarKey, kLimitedClock, 1,
                                   tweak_state.savedLimitedClock, kOne) == 0) {
    tweak_state.limitedClockSaved = 1;
  }
}

}  // namespace

WinceTweakState* WinceTweakStateGet() { return &tweak_state; }

int RegistryReadString(wce::HKEY root, const char* subkey, const char* name, wce::WCHAR* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return 1;
  bool read = OnKey(root, subkey, name, [&](wce::HKEY key, const wce::WCHAR* wideName) {
    return wce::RegistryGetString(key, nullptr, wideName, buffer, capacity) == wce::S_OK;
  });
  return read ? 0 : 1;
}

int RegistryReadDword(wce::HKEY root, const char* subkey, const char* name, uint32_t* out) {
  if (!out) return 1;
  bool read = OnKey(root, subkey, name, [&](wce::HKEY key, const wce::WCHAR* wideName) {
    // A local takes the value so that out keeps its old content when the read fails.
    wce::DWORD value = 0;
    if (wce::RegistryGetDWORD(key, nullptr, wideName, &value) != wce::S_OK) return false;
    *out = value;
    return true;
  });
  return read ? 0 : 1;
}

// isString chooses how value is read: as a terminated wide string, or as a pointer to one
// uint32_t.
void RegistryWriteValue(wce::HKEY root, const char* subkey, const char* name, int isString, const void* value) {
  if (!value) return;
  OnKey(root, subkey, name, [&](wce::HKEY key, const wce::WCHAR* wideName) {
    if (isString) return wce::RegistrySetString(key, nullptr, wideName, static_cast<const wce::WCHAR*>(value)) == wce::S_OK;
    return wce::RegistrySetDWORD(key, nullptr, wideName, *static_cast<const uint32_t*>(value)) == wce::S_OK;
  });
}

void RegistryWriteDword(wce::HKEY root, const char* subkey, const char* name, uint32_t value) {
  RegistryWriteValue(root, subkey, name, 0, &value);
}

// Returns 0 once the old value is in oldSlot, which for text needs room for kSavedTextUnits wide
// characters. The read comes first, and when it fails nothing is written.
int RegistryExchangeValue(wce::HKEY root, const char* subkey, const char* name, int isString, void* oldSlot,
                          const void* newValue) {
  if (!oldSlot || !newValue) return 1;
  int unread = isString ? RegistryReadString(root, subkey, name, static_cast<wce::WCHAR*>(oldSlot), kSavedTextUnits)
                        : RegistryReadDword(root, subkey, name, static_cast<uint32_t*>(oldSlot));
  if (unread) return 1;
  RegistryWriteValue(root, subkey, name, isString, newValue);
  return 0;
}

void RegistryTweaksApply() {
  if (ToshibaHolds()) TweakNoRotation();
  if (ClockHolds()) TweakLimitedClock();
  wce::RegFlushKey(wce::HKEY_LOCAL_MACHINE);
}

void RegistryRotationSwitchWrite() {
  if (!ToshibaHolds()) return;
  // The host poll repeats this during the resume grace; the value saved first survives the
  // repeats.
  TweakNoRotation();
  wce::RegFlushKey(wce::HKEY_LOCAL_MACHINE);
}

void RegistryTweaksRestore() {
  if (ToshibaHolds() && tweak_state.noRotationSaved) {
    RegistryWriteDword(wce::HKEY_LOCAL_MACHINE, kToshibaKey, kNoRotation, tweak_state.savedNoRotation);
    tweak_state.noRotationSaved = 0;
  }
  if (ClockHolds() && tweak_state.limitedClockSaved) {
    RegistryWriteValue(wce::HKEY_CURRENT_USER, kTaskbarKey, kLimitedClock, 1, tweak_state.savedLimitedClock);
    tweak_state.limitedClockSaved = 0;
  }
}
