// The registry through the shell's value functions on a key opened for each call.
#include "window/wince_registry.h"

#include "host/host_upcalls.h"
#include "device_info/wince_device.h"
#include "display/wince_display.h"

namespace {

WinceTweakState tweak_state;

const char kToshibaKey[] = "SOFTWARE\\Toshiba\\Settings\\6Sensor";
const char kNoRotation[] = "NoRotation";
const char kTaskbarKey[] = "SOFTWARE\\Microsoft\\Shell\\Taskbar";
const char kLimitedClock[] = "LimitedClock";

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
  bool done = use(key, wideName);
  wce::RegCloseKey(key);
  return done;
}

bool ToshibaHolds() { return WinceDisplayStateGet()->toshibaTweak != 0; }
bool ClockHolds() {
  return WinceDeviceStateGet()->deviceClass == kDeviceClassPocketPc && ConfigGetBoolDefault("RegistryHideClock", 1);
}

// What the device has under a value: its value (read into slot: a uint32_t, or capacity
// WCHARs when isString), no value at all, or one that cannot be read (another type, a text
// longer than the slot, a key that cannot be opened).
uint8_t SaveValue(wce::HKEY root, const char* subkey, const char* name, int isString, void* slot, uint32_t capacity) {
  uint8_t saved = kTweakUnsaved;
  OnKey(root, subkey, name, [&](wce::HKEY key, const wce::WCHAR* wideName) {
    wce::DWORD value = 0;
    wce::HRESULT hr = isString ? wce::RegistryGetString(key, nullptr, wideName, static_cast<wce::WCHAR*>(slot), capacity)
                               : wce::RegistryGetDWORD(key, nullptr, wideName, &value);
    if (hr == wce::S_OK && !isString) *static_cast<uint32_t*>(slot) = value;
    if (hr == wce::S_OK) saved = kTweakSavedValue;
    else if (hr == wce::HRESULT_FROM_WIN32(wce::ERROR_FILE_NOT_FOUND)) saved = kTweakSavedAbsent;
    return true;
  });
  return saved;
}

void DeleteValue(wce::HKEY root, const char* subkey, const char* name) {
  OnKey(root, subkey, name, [](wce::HKEY key, const wce::WCHAR* wideName) {
    return wce::RegDeleteValueW(key, wideName) == wce::ERROR_SUCCESS;
  });
}

// Saves the device's value when none is saved yet; true when one is saved.
bool SaveNoRotation() {
  if (!tweak_state.noRotationSaved)
    tweak_state.noRotationSaved = SaveValue(wce::HKEY_LOCAL_MACHINE, kToshibaKey, kNoRotation, 0,
                                            &tweak_state.savedNoRotation, 0);
  return tweak_state.noRotationSaved != kTweakUnsaved;
}

void TweakNoRotation() {
  // A value that could not be read cannot be given back, so it is left as the device has it.
  if (SaveNoRotation()) RegistryWriteDword(wce::HKEY_LOCAL_MACHINE, kToshibaKey, kNoRotation, 1);
}

void TweakLimitedClock() {
  static const wce::WCHAR kOne[] = u"1";
  if (!tweak_state.limitedClockSaved)
    tweak_state.limitedClockSaved = SaveValue(wce::HKEY_CURRENT_USER, kTaskbarKey, kLimitedClock, 1,
                                              tweak_state.savedLimitedClock, kSavedClockUnits);
  if (tweak_state.limitedClockSaved) RegistryWriteValue(wce::HKEY_CURRENT_USER, kTaskbarKey, kLimitedClock, 1, kOne);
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
    wce::DWORD value = 0;
    if (wce::RegistryGetDWORD(key, nullptr, wideName, &value) != wce::S_OK) return false;
    *out = value;
    return true;
  });
  return read ? 0 : 1;
}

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
  TweakNoRotation();
  wce::RegFlushKey(wce::HKEY_LOCAL_MACHINE);
}

void RegistryTweaksRestore() {
  if (ToshibaHolds() && tweak_state.noRotationSaved) {
    if (tweak_state.noRotationSaved == kTweakSavedAbsent) DeleteValue(wce::HKEY_LOCAL_MACHINE, kToshibaKey, kNoRotation);
    else RegistryWriteDword(wce::HKEY_LOCAL_MACHINE, kToshibaKey, kNoRotation, tweak_state.savedNoRotation);
    tweak_state.noRotationSaved = kTweakUnsaved;
  }
  if (ClockHolds() && tweak_state.limitedClockSaved) {
    if (tweak_state.limitedClockSaved == kTweakSavedAbsent) DeleteValue(wce::HKEY_CURRENT_USER, kTaskbarKey, kLimitedClock);
    else RegistryWriteValue(wce::HKEY_CURRENT_USER, kTaskbarKey, kLimitedClock, 1, tweak_state.savedLimitedClock);
    tweak_state.limitedClockSaved = kTweakUnsaved;
  }
}
