// Keyboard module: key events from the host become live states, n7qKeyboardUpdate takes the
// snapshot the application reads; abstract keys are bound to real keys by the settings.
#include "input/keyboard_module.h"

#include <stdio.h>
#include <string.h>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_keyboard.h"
#include "host/host_upcalls.h"
#include "host/host_sleep.h"
#include "input/input_modules.h"
#include "module_state.h"
#include "module_table.h"
#include "timer/timer.h"

namespace {

enum : int {
  kErrBadArgument = 1,
  kErrNotStarted = 5,
  kCapKeypad = 1,
  kCapAlpha = 2,
  kCapDirection = 4,
  kDpadKeys = 4,
  kMaxAbsSteps = 11,  // one per abstract key: more means the bindings form a cycle
};
enum : uint16_t { kNoChar = 0xFFFF };

// A slot is free only when both fields are 0. An abstract key bound to nothing still takes a slot,
// with realKey 0.
struct AbsKeyPair {
  int32_t abstractKey;
  int32_t realKey;
};

struct KeyboardState {
  // Marks the capabilities the settings decide; the matching bit in capabilities holds the answer.
  // For a bit missing here the host is asked.
  uint32_t capabilitySet;
  uint32_t capabilities;
  uint8_t hostReserved[8];
  // KeyApply changes these bits as events arrive. The pressed and released bits stay until
  // n7qKeyboardUpdate has copied them to the snapshot.
  uint8_t live[kKeyIdCount];
  uint8_t snapshot[kKeyIdCount];
  AbsKeyPair absKeyMap[kAbsKeyPairs];
  // A ring: the oldest character is at charHead, the next one goes to (charHead + charCount) %
  // kCharQueueSize.
  uint16_t charQueue[kCharQueueSize];
  uint8_t charHead;
  uint8_t charCount;
  uint8_t dpadRotate;
  uint8_t charInput;
  // The key each d-pad press went to, so its release goes there whatever the steps are then.
  uint8_t dpadPressedAs[kDpadKeys];
};

KeyboardState state;

const char* const kAbsKeySettings[kKeyAbsLast - kKeyAbsFirst + 1] = {
#define N7Q_ABS_KEY(id, name, setting) setting,
#include "key_table.def"
#undef N7Q_ABS_KEY
};

struct KeyName {
  int id;
  const char* config;
  const char* display;
};

const KeyName kKeyNames[] = {
#define N7Q_KEY(id, name, config, display) {id, config, display},
#include "key_table.def"
#undef N7Q_KEY
};

// The capability settings, each with its bit.
struct CapabilitySetting {
  const char* name;
  uint32_t bit;
};
const CapabilitySetting kCapabilitySettings[] = {
    {"KeyboardHasDirectionKeys", kCapDirection},
    {"KeyboardHasAlphaKeys", kCapAlpha},
    {"KeyboardHasKeypad", kCapKeypad},
};

int Started() { return ModuleIsStarted(kModKeyboard); }

int RefuseNotStarted() { return SetError(kErrKeyboard, kErrNotStarted, kErrorLevelRejected); }

void Post(int32_t event, void* data, int32_t length) {
  CallbackPost(kErrKeyboard, event, data, length, 0, 0, nullptr, 0);
}

int IsDpad(int key) { return key >= kKeyLeft && key <= kKeyDown; }

// Steps 3-5 of a key change, for a key already rotated.
void KeyApply(int key, int down) {
  uint8_t& live = state.live[key];
  if (!down) {
    // A release of a key that is not down posts nothing, for instance one that arrives after
    // ClearAll has wiped the press.
    if (!(live & kStateDown)) return;
    // The volume keys change the volume where the host sees them (its own settings may
    // ignore them there): a second call here would step the volume twice per press.
    live = static_cast<uint8_t>((live & ~kStateDown) | kStateReleased);
  } else {
    // Repeated downs of a held key end here, so one hold gives one press event.
    if (live & kStateDown) return;
    live |= kStateDown | kStatePressed;
  }
  KeyEventData data = {key, down ? 1 : 0};
  Post(kKeyboardEventKey, &data, sizeof data);
  // The real key's event goes out first, then one for each abstract key bound to it: a key with
  // two bindings posts three events per change.
  for (const AbsKeyPair& pair : state.absKeyMap) {
    if (pair.realKey != key || pair.abstractKey == 0) continue;
    data.keyId = pair.abstractKey;
    Post(kKeyboardEventKey, &data, sizeof data);
  }
}

// n7qKeyboardGetInt after its module check.
int PropertyRead(int property) {
  if (property == kKeyboardPropCharInput) return state.charInput;
  if (property >= kKeyboardPropKeypad && property <= kKeyboardPropDirection) {
    // The property number is the bit position: 0, 1 and 2 give 1, 2 and 4, the kCap values.
    // Renumbering either side breaks the match.
    uint32_t bit = 1u << property;
    if (state.capabilitySet & bit) return (state.capabilities & bit) ? 1 : 0;
  }
  return HostKeyboardGetInt(property);
}

// Posts no events and leaves the bindings, capabilities and charInput alone. KeyboardReset
// therefore has to send its releases before calling this.
void ClearAll() {
  memset(state.live, 0, sizeof state.live);
  memset(state.snapshot, 0, sizeof state.snapshot);
  memset(state.charQueue, 0, sizeof state.charQueue);
  memset(state.dpadPressedAs, 0, sizeof state.dpadPressedAs);
  state.charHead = 0;
  state.charCount = 0;
}

// Takes the first free slot, so pairs keep the order of loading, which KeyboardAbsToReal relies
// on. Once all 16 slots are taken, further pairs are dropped silently.
void StorePair(int abstractKey, int realKey) {
  for (AbsKeyPair& pair : state.absKeyMap) {
    if (pair.abstractKey != 0 || pair.realKey != 0) continue;
    pair.abstractKey = abstractKey;
    pair.realKey = realKey;
    return;
  }
}

void KeyboardLoadAbsKey(int abstractKey) {
  const char* name = kAbsKeySettings[abstractKey - kKeyAbsFirst];
  char value[256];
  // The host's default applies only when the setting is absent. A setting with an unknown key name
  // gives 0, which leaves the abstract key unbound.
  int realKey = ConfigGetString(name, value) == 0 ? KeyNameParse(value) : HostKeyboardDefaultAbsKey(abstractKey);
  StorePair(abstractKey, realKey);
  char more[64];
  // Extra bindings use the setting's name with 2, 3 and so on, and the first missing number ends
  // the search: with 2, 3 and 5 present, 5 is not read.
  for (int n = 2;; n++) {
    snprintf(more, sizeof more, "%s%d", name, n);
    if (ConfigGetString(more, value) != 0) break;
    StorePair(abstractKey, KeyNameParse(value));
  }
}

// A digit after prefix in name of total length short or long (with a leading 0); -1 otherwise.
int PrefixedDigit(const char* name, const char* prefix, int first, int last) {
  size_t n = strlen(prefix);
  if (strncmp(name, prefix, n) != 0) return -1;
  size_t length = strlen(name);
  const char* digit = name + n;
  // For the prefix NumPad, both NumPad7 and NumPad07 give 7, while NumPad17 has two digits without
  // a leading 0 and gives -1.
  if (length == n + 2 && digit[0] == '0') digit++;
  else if (length != n + 1) return -1;
  if (*digit < '0' + first || *digit > '0' + last) return -1;
  return *digit - '0';
}

int ParseFKey(const char* name) {
  if (name[0] != 'F') return 0;
  size_t length = strlen(name);
  // The two-digit names come first because PrefixedDigit accepts a single digit only. F05 passes
  // on to it and gives kKeyF5's place, kKeyF1 + 4; F13 matches neither and gives 0.
  if (length == 3 && name[1] == '1' && name[2] >= '0' && name[2] <= '2') {
    static const int kTens[] = {kKeyF10, kKeyF11, kKeyF12};
    return kTens[name[2] - '0'];
  }
  int digit = PrefixedDigit(name, "F", 1, 9);
  return digit < 0 ? 0 : kKeyF1 + digit - 1;
}

}  // namespace

int KeyNameParse(const char* name) {
  if (!name) return 0;
  // The table is searched before the patterns, so its names win over them. Matching is
  // case-sensitive here; only single letters are accepted in both cases further down. An unknown
  // name gives 0.
  for (const KeyName& key : kKeyNames)
    if (key.config && strcmp(key.config, name) == 0) return key.id;
  if (int f = ParseFKey(name)) return f;
  int digit = PrefixedDigit(name, "NumPad", 0, 9);
  if (digit >= 0) return kKeyNumPad0 + digit;
  digit = PrefixedDigit(name, "Button", 1, 8);
  if (digit >= 0) return kKeyButton1 + digit - 1;
  if (name[0] && !name[1]) {
    char c = name[0];
    if (c >= '0' && c <= '9') return kKeyDigit0 + c - '0';
    if (c >= 'A' && c <= 'Z') return kKeyLetterA + c - 'A';
    if (c >= 'a' && c <= 'z') return kKeyLetterA + c - 'a';
  }
  return 0;
}

int KeyDisplayName(char* buffer, int key, int terminate) {
  // An abstract key may be bound to another abstract key, so the lookup repeats until a real key
  // comes out. The step limit ends the loop when the bindings form a cycle.
  for (int step = 0; step < kMaxAbsSteps && key >= kKeyAbsFirst && key <= kKeyAbsLast; step++) {
    key = KeyboardAbsToReal(key);
    // An unbound key leaves the buffer untouched.
    if (key == 0) return 1;
  }
  if (key < 0) key = 0;
  char made[8];
  const char* name = "###";
  if (key >= kKeyDigit0 && key < kKeyLetterA) {
    snprintf(made, sizeof made, "%d", key - kKeyDigit0);
    name = made;
  } else if (key >= kKeyLetterA && key < kKeyF1) {
    snprintf(made, sizeof made, "%c", 'A' + key - kKeyLetterA);
    name = made;
  } else if (key >= kKeyF1 && key <= kKeyF10) {
    snprintf(made, sizeof made, "F%d", key - kKeyF1 + 1);
    name = made;
  } else if (key >= kKeyNumPad0 && key < kKeyNumPad0 + 10) {
    snprintf(made, sizeof made, "NP%d", key - kKeyNumPad0);
    name = made;
  } else if (key >= kKeyButton1 && key < kKeyButton1 + 8) {
    snprintf(made, sizeof made, "BT%d", key - kKeyButton1 + 1);
    name = made;
  } else if (key == kKeyF11 || key == kKeyF12) {
    name = key == kKeyF11 ? "F11" : "F12";
  } else if (key <= kKeyLastReal) {
    for (const KeyName& row : kKeyNames)
      if (row.id == key && row.display) name = row.display;
  }
  // The buffer's size is not known here: the caller must have room for the name, and for one more
  // byte when terminate is set. Without terminate the caller gets no sign of where the name ends.
  size_t length = strlen(name);
  memcpy(buffer, name, length);
  if (terminate) buffer[length] = 0;
  return 0;
}

int KeyboardStarted() { return Started(); }

int KeyboardLiveState(int keyId) { return keyId >= 0 && keyId < kKeyIdCount ? state.live[keyId] : 0; }

int KeyboardLastState(int keyId) { return keyId >= 0 && keyId < kKeyIdCount ? state.snapshot[keyId] : 0; }

int KeyboardCharInputOn() { return state.charInput; }

// With several bindings the first one loaded wins, which is the unnumbered setting or the host's
// default.
int KeyboardAbsToReal(int abstractKey) {
  for (const AbsKeyPair& pair : state.absKeyMap)
    if (pair.abstractKey == abstractKey && abstractKey != 0) return pair.realKey;
  return 0;
}

void KeyEvent(int key, int down) {
  // Key 0 stands for no key and is refused. The range check also guards the array access in
  // KeyApply, which checks nothing itself.
  if (!Started() || key < 1 || key > kKeyAbsLast) return;
  if (state.dpadRotate && IsDpad(key)) {
    uint8_t& pressedAs = state.dpadPressedAs[key - kKeyLeft];
    if (down) {
      int steps = 0;
      {
        // The module's own reading: whatever the host says goes to no application error.
        InternalCallScope internal;
        steps = n7qKeyboardGetInt(kKeyboardPropDpadSteps);
      }
      if (steps > 0 || steps < 0) {
        // The remainder of a negative number is negative in C++, hence the second addition and
        // modulo. For kKeyLeft with steps -1: -1 % 4 is -1, plus 4 is 3, so the key becomes
        // kKeyLeft + 3.
        int turned = ((key - kKeyLeft + steps) % kDpadKeys + kDpadKeys) % kDpadKeys;
        key = kKeyLeft + turned;
      }
      // A second down of a held key keeps the first press's target.
      if (!pressedAs) pressedAs = static_cast<uint8_t>(key);
      else key = pressedAs;
    } else if (pressedAs) {
      key = pressedAs;
      pressedAs = 0;
    }
  }
  KeyApply(key, down);
}

void KeyboardQueueChar(uint16_t character) {
  // 0xFFFF is what n7qKeyboardGetChar returns for an empty queue, so it must not be queued as a
  // character.
  if (!Started() || character == kNoChar || !state.charInput) return;
  Post(kKeyboardEventChar, &character, sizeof character);
  // A full queue gives up its oldest character. With head 0 and 16 queued, head becomes 1 and
  // count 15, and the new character goes to (1 + 15) % 16 = 0.
  if (state.charCount == kCharQueueSize) {
    state.charHead = static_cast<uint8_t>((state.charHead + 1) % kCharQueueSize);
    state.charCount--;
  }
  state.charQueue[(state.charHead + state.charCount) % kCharQueueSize] = character;
  state.charCount++;
}

void KeyboardPoll(int64_t) { HostKeyboardPoll(); }

int KeyboardInit() {
  ModuleStateSet(kStateBlockKeyboard, &state, sizeof state);
  // The setting is worded the other way round from the field: its default of 1 starts with
  // character input off.
  state.charInput = ConfigGetBoolDefault("KeyboardCharDisabledAtStart", 1) ? 0 : 1;
  state.dpadRotate = ConfigGetBoolDefault("DpadRotateWithNumpad", 0) ? 1 : 0;
  // A host failure is returned only at the end. The bindings are skipped then, but the soft keys
  // and capabilities are still set.
  int result = HostKeyboardInit();
  if (result == 0) {
    memset(state.absKeyMap, 0, sizeof state.absKeyMap);
    for (int key = kKeyAbsFirst; key <= kKeyAbsLast; key++) KeyboardLoadAbsKey(key);
  }
  DeviceState* ds = DeviceStateGet();
  // Runs only while both overrides are still -1, so a value set earlier stays. It needs the
  // bindings loaded above: kKeyAbsAsk on kKeyLsk gives 1 and 0, any other case 0 and 1.
  if (ds->softKeyAOverride == -1 && ds->softKeyBOverride == -1) {
    int lskFirst = result == 0 && KeyboardAbsToReal(kKeyAbsAsk) == kKeyLsk;
    ds->softKeyAOverride = lskFirst ? 1 : 0;
    ds->softKeyBOverride = lskFirst ? 0 : 1;
  }
  for (const CapabilitySetting& setting : kCapabilitySettings) {
    int32_t value = 0;
    // An absent setting leaves the question to the host. One present with value 0 still sets the
    // capabilitySet bit, so PropertyRead answers 0 without asking the host.
    if (ConfigGetInt(setting.name, &value) != 0) continue;
    state.capabilitySet |= setting.bit;
    if (value) state.capabilities |= setting.bit;
  }
  return result;
}

void KeyboardTerminate() {
  HostKeyboardTerminate();
  ModuleStateClear(kStateBlockKeyboard, &state, sizeof state);
}

// The releases reach the application as events only: ClearAll then wipes the released bits too, so
// no later snapshot shows them.
void KeyboardReset(int sendEvents) {
  if (!Started()) {
    RefuseNotStarted();
    return;
  }
  // The live state: a key pressed since the last update is down there and not yet in the
  // snapshot, and its down event was posted.
  if (sendEvents)
    for (int key = 0; key < kKeyAbsFirst; key++)
      if (state.live[key] & kStateDown) KeyApply(key, 0);
  ClearAll();
}

void KeyboardResume() { KeyboardReset(1); }

N7Q_APPCALL int n7qKeyboardAnyKey() {
  if (!Started()) return RefuseNotStarted();
  // The lowest key id wins when several were pressed. The answer comes from the snapshot and so
  // repeats until the next n7qKeyboardUpdate.
  for (int key = 0; key < kKeyAbsFirst; key++)
    if (state.snapshot[key] & kStatePressed) return key;
  return 0;
}

N7Q_APPCALL void n7qKeyboardClearState() {
  if (!Started()) {
    RefuseNotStarted();
    return;
  }
  ClearAll();
}

N7Q_APPCALL uint16_t n7qKeyboardGetChar() {
  if (!Started() || state.charCount == 0) return kNoChar;
  uint16_t c = state.charQueue[state.charHead];
  state.charHead = static_cast<uint8_t>((state.charHead + 1) % kCharQueueSize);
  state.charCount--;
  return c;
}

N7Q_APPCALL int n7qKeyboardGetDisplayName(char* buffer, int keyId, int terminate) {
  // An unbound abstract key is turned away before the host is asked for a name.
  if (keyId >= kKeyAbsFirst && keyId <= kKeyAbsLast && KeyboardAbsToReal(keyId) == 0) return 1;
  return HostKeyboardGetKeyName(buffer, keyId, terminate);
}

N7Q_APPCALL int n7qKeyboardGetInt(int property) {
  if (!Started()) return RefuseNotStarted();
  return PropertyRead(property);
}

N7Q_APPCALL int n7qKeyboardGetState(int keyId) {
  if (!Started()) return RefuseNotStarted();
  if (keyId < 0 || keyId > kKeyAbsLast) return SetError(kErrKeyboard, kErrBadArgument, kErrorLevelRejected);
  if (keyId < kKeyAbsFirst) return state.snapshot[keyId];
  int combined = 0;
  // The states of all bound keys are combined: one key down (1) and another just released (4) read
  // as 5.
  for (const AbsKeyPair& pair : state.absKeyMap)
    if (pair.abstractKey == keyId && pair.realKey > 0 && pair.realKey < kKeyIdCount)
      combined |= state.snapshot[pair.realKey];
  return combined;
}

N7Q_APPCALL int n7qKeyboardSetInt(int property, int value) {
  if (property != kKeyboardPropCharInput) return HostKeyboardSetInt(property, value);
  // The unsigned cast refuses negative values in the same test, as -1 becomes 4294967295.
  if (static_cast<uint32_t>(value) > 1) {
    SetError(kErrKeyboard, kErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  // Turning input off stops new characters only; those already queued can still be read.
  state.charInput = static_cast<uint8_t>(value);
  // The host follows (a host whose input method serves character input opens or closes it);
  // a host with nothing to follow has no error to leave for this call.
  {
    InternalCallScope internal;
    HostKeyboardSetInt(property, value);
  }
  return 0;
}

N7Q_APPCALL int n7qKeyboardUpdate() {
  if (!Started()) return 1;
  int64_t now = TimerElapsedMs();
  // The host steps come before the copy, so key changes they deliver still count for this
  // snapshot.
  DeviceHostStep(now);
  HostSleepSlice(0, now);
  for (int key = 0; key < kKeyIdCount; key++) {
    state.snapshot[key] = state.live[key];
    // Cleared only after the copy, so each press or release shows in one snapshot. A key pressed
    // and released between two updates reads 6: pressed and released, but not down.
    state.live[key] &= static_cast<uint8_t>(~(kStatePressed | kStateReleased));
  }
  return 0;
}
