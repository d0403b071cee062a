// The keyboard and input-method host: the tables of the device's virtual keys and of its
// keyboard kinds, the main window's key messages (what each key does), the key-message steps
// with their held keys and delayed arrows, and the poll of soft keys and held keys on every
// step.
#include "input/wince_keyboard.h"

#include <stdlib.h>
#include <string.h>

#include "host/host_upcalls.h"
#include "key_ids.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "display/wince_display.h"
#include "program/wince_entry.h"
#include "window/wince_registry.h"

namespace {

enum : int {
  kErrBadArgument = 1,
  kErrNotStarted = 5,
  kPropKeypad = 0,
  kPropAlpha = 1,
  kPropDirection = 2,
  kPropDpadSteps = 3,
  kPropCharInput = 4,
  kHeldKeysMax = 32,
  kDelayedFirstRoom = 16,
  kReleaseGuardPolls = 2,
  kNoSoftKeyButton = -1,
  kSpellOff = 2,  // WinMobDisableSpell's value that also makes the host ignore characters
  kBrokenTables = 4,
  kNameCount = 99,
};
// A soft key given to application button n arrives as that button's key.
int ApplicationButtonKey(int n) { return wce::VK_APP1 + n - 1; }
enum : wce::UINT { kImeEscapeOpen = 0x800 };
enum : int16_t { kAsyncDown = static_cast<int16_t>(0x8000) };

struct DelayedKeyEvent {
  uint32_t virtualKey;
  uint8_t down;
  int64_t due;
};

// Zeroed by the init, as the module's start zeroes the block these live in (no soft key is
// an application button before it).
struct KeyboardHostState {
  int32_t kind;
  int32_t leftSoftKeyButton = -1;
  int32_t rightSoftKeyButton = -1;
  int32_t brokenScanCodes;
  uint8_t pollingOn;
  uint8_t imeOpenedAtInit;
  uint8_t spellOff;
  uint8_t t9Input;
  uint16_t arrowDelay;
  int heldCount;
  uint32_t held[kHeldKeysMax];
  // Grows as the events come: a key that repeats through the whole delay must neither be
  // lost nor overtaken by its own release.
  DelayedKeyEvent* delayed;
  int delayedCount;
  int delayedRoom;
  uint8_t releaseGuard;
};
KeyboardHostState kb;

// ---- Key table: KeyId <-> virtual key ----
struct KeyPair {
  uint8_t keyId;
  uint8_t virtualKey;
};
// The device's own keys (Enter, LS, RS, Mic, Fn, Sym) send codes from 0xF2 up that Win32 gives
// to unrelated desktop keys; they stand here as the numbers the device sends.
constexpr KeyPair kNamedKeys[] = {
    {kKeyTab, wce::VK_TAB},           {kKeyBackspace, wce::VK_BACK},        {kKeyEnter, 0xF7},
    {kKeyShift, wce::VK_SHIFT},       {kKeyControl, wce::VK_CONTROL},       {kKeySpace, wce::VK_SPACE},
    {kKeyLeft, wce::VK_TLEFT},        {kKeyUp, wce::VK_TUP},                {kKeyRight, wce::VK_TRIGHT},
    {kKeyDown, wce::VK_TDOWN},        {kKeyNumPadPlus, wce::VK_ADD},        {kKeyNumPadMinus, wce::VK_SUBTRACT},
    {kKeyRsk, wce::VK_TSOFT2},        {kKeyLsk, wce::VK_TSOFT1},            {kKeyLs, 0xF2},
    {kKeyRs, 0xF3},                   {kKeyHash, wce::VK_TPOUND},           {kKeyStar, wce::VK_TSTAR},
    {kKeyOk, wce::VK_TACTION},        {kKeyClr, wce::VK_TBACK},             {kKeyVolUp, wce::VK_TVOLUMEUP},
    {kKeyVolDown, wce::VK_TVOLUMEDOWN}, {kKeyCamera, wce::VK_TRECORD},      {kKeyMic, 0xFB},
    {kKeyFn, 0xFC},                   {kKeySym, 0xFD},                      {kKeyAccept, wce::VK_TTALK},
    {kKeyEnd, wce::VK_TEND},          {kKeyHomePage, wce::VK_F5},
};
// Runs: digits, letters, number-pad digits, buttons 1-6.
struct KeyRun {
  uint8_t firstKeyId;
  uint8_t firstVirtualKey;
  uint8_t count;
};
constexpr KeyRun kKeyRuns[] = {
    {kKeyDigit0, wce::VK_T0, 10}, {kKeyLetterA, 'A', 26}, {kKeyNumPad0, wce::VK_NUMPAD0, 10},
    {kKeyButton1, wce::VK_APP1, 6},
};

// ---- KeyNameWinCe ----
const char* const kNames[kNameCount] = {
    "###", "Esc", "Tab", "Bspc", "CR", "Shift", "Ctrl", " ", "Spc", "Left", "Up", "Right", "Down",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "NP0", "NP1", "NP2", "NP3", "NP4", "NP5", "NP6", "NP7", "NP8", "NP9",
    "NPPlus", "NPMinus", "NPCR", "RSK", "LSK", "LS", "RS", "#", "*", "Ok", "Clr", "VolUp", "VolDwn", "Cam",
    "Mic", "Fn", "Sym", "Accept", "End", "HmPg",
    "BT1", "BT2", "BT3", "BT4", "BT5", "BT6", "BT7", "BT8", "F11", "F12",
};

// ---- BrokenScanCodeTable ----
struct Remap {
  uint8_t table;
  uint8_t in, out;
};
constexpr Remap kRemaps[] = {
    {1, 'W', '1'}, {1, 'E', '2'}, {1, 'R', '3'}, {1, 'S', '4'}, {1, 'D', '5'}, {1, 'F', '6'}, {1, 'Z', '7'},
    {1, 'X', '8'}, {1, 'C', '9'}, {1, wce::VK_OEM_2, '0'}, {1, 'A', wce::VK_TSTAR}, {1, 'G', wce::VK_TPOUND},
    {2, 'E', '1'}, {2, 'R', '2'}, {2, 'T', '3'}, {2, 'D', '4'}, {2, 'F', '5'}, {2, 'G', '6'}, {2, 'X', '7'},
    {2, 'C', '8'}, {2, 'V', '9'}, {2, '0', '0'}, {2, 'Z', wce::VK_TSTAR}, {2, 'B', wce::VK_TPOUND},
    {3, 'Q', '1'}, {3, 'W', '2'}, {3, 'E', '3'}, {3, 'S', '4'}, {3, 'D', '5'}, {3, 'F', '6'}, {3, 'Z', '7'},
    {3, 'X', '8'}, {3, 'C', '9'}, {3, wce::VK_TAB, '0'}, {3, 'A', wce::VK_TSTAR}, {3, 0xFD, wce::VK_TPOUND},
    {4, 0xE9, wce::VK_TPOUND},
};

// ---- Default game keys (AbsGameA-D) per kind ----
constexpr int kDigit(int d) { return kKeyDigit0 + d; }
constexpr int kLetter(char c) { return kKeyLetterA + (c - 'A'); }
constexpr int kButton(int n) { return kKeyButton1 + n - 1; }
const int kGameKeys[kKeyboardSliderOpen + 1][4] = {
    {kDigit(1), kDigit(2), kDigit(3), kDigit(0)},
    {kDigit(1), kDigit(2), kDigit(3), kDigit(0)},
    {kButton(5), kButton(2), kButton(3), kButton(6)},
    {kLetter('A'), kLetter('S'), kLetter('D'), kLetter('F')},
    {kKeyLsk, kKeyRsk, kButton(1), kButton(2)},
    {kLetter('A'), kLetter('S'), kLetter('D'), kLetter('F')},
};
// AbsUp, AbsDown, AbsLeft, AbsRight, AbsOk, AbsASK, AbsBSK for every kind.
const int kFixedAbsKeys[] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyOk, kKeyLsk, kKeyRsk};

int RefuseNotStarted() { return SetError(kErrKeyboard, kErrNotStarted, kErrorLevelRejected); }

wce::HWND MainWindow() { return WinceEntryStateGet()->mainWindow; }

// The main window's context is the thread's default one, which every window shares: the
// "default context" steps act on it too.
void ContextSetOpen(bool open) {
  wce::HWND window = MainWindow();
  wce::HIMC context = wce::ImmGetContext(window);
  if (!context) return;
  wce::ImmSetOpenStatus(context, open ? wce::TRUE : wce::FALSE);
  wce::ImmReleaseContext(window, context);
}

void CompositionCancel() {
  wce::HWND window = MainWindow();
  wce::HIMC context = wce::ImmGetContext(window);
  if (!context) return;
  wce::ImmNotifyIME(context, wce::NI_COMPOSITIONSTR, wce::CPS_CANCEL, 0);
  wce::ImmReleaseContext(window, context);
}

// The main window's context open, the default context open, the input method's own open
// escape.
void InputMethodOpenFully() {
  wce::HWND window = MainWindow();
  wce::HIMC context = wce::ImmGetContext(window);
  if (!context) return;
  wce::ImmSetOpenStatus(context, wce::TRUE);
  ContextSetOpen(true);
  wce::ImmEscape(nullptr, context, kImeEscapeOpen, nullptr);
  wce::ImmReleaseContext(window, context);
}

int SoftKeyOfButton(int virtualKey) {
  if (virtualKey == wce::VK_OEM_2) return 0;  // the code below the first button's is never a soft key
  if (kb.leftSoftKeyButton != kNoSoftKeyButton && virtualKey == ApplicationButtonKey(kb.leftSoftKeyButton)) {
    return kKeyLsk;
  }
  if (kb.rightSoftKeyButton != kNoSoftKeyButton && virtualKey == ApplicationButtonKey(kb.rightSoftKeyButton)) {
    return kKeyRsk;
  }
  return 0;
}

int HeldIndex(uint32_t virtualKey) {
  for (int i = 0; i < kb.heldCount; ++i)
    if (kb.held[i] == virtualKey) return i;
  return -1;
}

void HeldRemoveAt(int index) {
  for (int i = index; i + 1 < kb.heldCount; ++i) kb.held[i] = kb.held[i + 1];
  --kb.heldCount;
}

void DelayedRemoveAt(int index) {
  for (int i = index; i + 1 < kb.delayedCount; ++i) kb.delayed[i] = kb.delayed[i + 1];
  --kb.delayedCount;
}

void DelayedFree() {
  free(kb.delayed);
  kb.delayed = nullptr;
  kb.delayedCount = 0;
  kb.delayedRoom = 0;
}

// Removes every delayed event of that virtual key.
void DelayedKeysDrop(int virtualKey) {
  for (int i = 0; i < kb.delayedCount;) {
    if (kb.delayed[i].virtualKey == static_cast<uint32_t>(virtualKey)) {
      DelayedRemoveAt(i);
    } else {
      ++i;
    }
  }
}

// 0 when there is room for one more event.
int DelayedMakeRoom() {
  if (kb.delayedCount < kb.delayedRoom) return 0;
  int room = kb.delayedRoom ? kb.delayedRoom * 2 : kDelayedFirstRoom;
  void* grown = realloc(kb.delayed, static_cast<size_t>(room) * sizeof(DelayedKeyEvent));
  if (!grown) return 1;
  kb.delayed = static_cast<DelayedKeyEvent*>(grown);
  kb.delayedRoom = room;
  return 0;
}

void DelayedAppend(int virtualKey, int down, int64_t due) {
  // No memory for more: the oldest goes now, in its order, rather than any being lost.
  if (DelayedMakeRoom() != 0) {
    if (kb.delayedCount == 0) {
      KeyMessageHandle(virtualKey, down, 0);
      return;
    }
    DelayedKeyEvent oldest = kb.delayed[0];
    DelayedRemoveAt(0);
    KeyMessageHandle(static_cast<int>(oldest.virtualKey), oldest.down, 0);
  }
  kb.delayed[kb.delayedCount++] = DelayedKeyEvent{static_cast<uint32_t>(virtualKey), static_cast<uint8_t>(down ? 1 : 0), due};
}

int AllKeysExist(int first, int count) {
  for (int key = first; key < first + count; ++key)
    if (!KeyboardTypeHasKey(kb.kind, key)) return 0;
  return 1;
}

// The HasKeyboard value under HKCU "SOFTWARE\Microsoft\Shell": 0 when read.
int HasKeyboardRead(uint32_t* value);

}  // namespace

// ---- Tables ----

int KeyIdOfVirtualKey(int virtualKey) {
  if (int soft = SoftKeyOfButton(virtualKey)) return soft;
  for (const KeyPair& p : kNamedKeys)
    if (p.virtualKey == virtualKey) return p.keyId;
  for (const KeyRun& r : kKeyRuns)
    if (virtualKey >= r.firstVirtualKey && virtualKey < r.firstVirtualKey + r.count)
      return r.firstKeyId + (virtualKey - r.firstVirtualKey);
  return 0;
}

int VirtualKeyOfKeyId(int keyId) {
  if (keyId == kKeyLsk && kb.leftSoftKeyButton != kNoSoftKeyButton) return ApplicationButtonKey(kb.leftSoftKeyButton);
  if (keyId == kKeyRsk && kb.rightSoftKeyButton != kNoSoftKeyButton) return ApplicationButtonKey(kb.rightSoftKeyButton);
  for (const KeyPair& p : kNamedKeys)
    if (p.keyId == keyId) return p.virtualKey;
  for (const KeyRun& r : kKeyRuns)
    if (keyId >= r.firstKeyId && keyId < r.firstKeyId + r.count) return r.firstVirtualKey + (keyId - r.firstKeyId);
  return 0;
}

const char* KeyNameWinCe(int keyId) { return keyId >= 0 && keyId < kNameCount ? kNames[keyId] : " "; }

int BrokenScanCodeMap(int table, int virtualKey) {
  if (table < 1 || table > kBrokenTables) return virtualKey;
  for (const Remap& r : kRemaps)
    if (r.table == table && r.in == virtualKey) return r.out;
  return virtualKey;
}

int KeyboardTypeHasKey(int kind, int keyId) {
  switch (keyId) {
    case kKeyLeft: case kKeyUp: case kKeyRight: case kKeyDown: case kKeyRsk: case kKeyLsk: case kKeyOk: return 1;
    default: break;
  }
  if (keyId >= kKeyAbsFirst && keyId <= kKeyAbsLast) return 1;
  bool digit = keyId >= kKeyDigit0 && keyId < kKeyDigit0 + 10;
  bool button = keyId >= kKeyButton1 && keyId < kKeyButton1 + 6;
  switch (kind) {
    case kKeyboardPhoneNumpad: return digit || keyId == kKeyHash || keyId == kKeyStar;
    case kKeyboardOverlapAlphaNumeric: return keyId >= 1 && keyId <= kKeyLastReal;
    case kKeyboardButtonsOnly:
    case kKeyboardSliderClosed: return button;
    case kKeyboardFullAlphaNumeric:
    case kKeyboardSliderOpen: {
      if (keyId < 1 || keyId > kKeyLastReal) return 0;
      bool excluded = keyId == kKeyControl || (keyId >= kKeyF1 && keyId <= kKeyF10) ||
                      (keyId >= kKeyNumPad0 && keyId <= kKeyNumPadEnter) || keyId == kKeyF11 || keyId == kKeyF12;
      return !excluded;
    }
    default: return 0;
  }
}

int KeyboardDefaultAbsKey(int kind, int abstractKey) {
  if (kind < 0 || kind > kKeyboardSliderOpen || abstractKey < kKeyAbsFirst || abstractKey > kKeyAbsLast) return 0;
  int index = abstractKey - kKeyAbsFirst;
  return index < 4 ? kGameKeys[kind][index] : kFixedAbsKeys[index - 4];
}

int KeyboardKindDecide(const char* keyboardType, int brokenScanCodes, const uint32_t* hasKeyboard, int deviceClass) {
  if (!keyboardType && brokenScanCodes == 0) {
    bool pocketPc = deviceClass == 4002;
    uint32_t value = hasKeyboard ? *hasKeyboard : pocketPc ? 1 : 0;
    if (value != 0) return kKeyboardFullAlphaNumeric;
    return pocketPc ? kKeyboardButtonsOnly : kKeyboardPhoneNumpad;
  }
  if (!keyboardType) return kKeyboardOverlapAlphaNumeric;
  if (strcmp(keyboardType, "PhoneNumpad") == 0) return kKeyboardPhoneNumpad;
  if (strcmp(keyboardType, "FullAlphaNumeric") == 0) return kKeyboardFullAlphaNumeric;
  if (brokenScanCodes != 0) return kKeyboardOverlapAlphaNumeric;
  if (strcmp(keyboardType, "OverlapAlphaNumeric") == 0) return kKeyboardOverlapAlphaNumeric;
  if (strcmp(keyboardType, "ButtonsOnly") == 0) return kKeyboardButtonsOnly;
  if (strcmp(keyboardType, "Slider") == 0) return kKeyboardSliderClosed;
  return kKeyboardPhoneNumpad;
}

// ---- Roles ----

int WinceKeyboardInit() {
  DelayedFree();
  kb = KeyboardHostState{};
  kb.leftSoftKeyButton = ConfigGetIntDefault("WinMobMapLSKToApp", kNoSoftKeyButton);
  kb.rightSoftKeyButton = ConfigGetIntDefault("WinMobMapRSKToApp", kNoSoftKeyButton);
  kb.brokenScanCodes = ConfigGetIntDefault("BrokenNumberScanCodes", 0);
  char type[256];
  bool typeGiven = ConfigGetString("KeyboardType", type) == 0;
  uint32_t hasKeyboard = 0;
  bool hasKeyboardRead = false;
  if (!typeGiven && kb.brokenScanCodes == 0) hasKeyboardRead = HasKeyboardRead(&hasKeyboard) == 0;
  kb.kind = KeyboardKindDecide(typeGiven ? type : nullptr, kb.brokenScanCodes, hasKeyboardRead ? &hasKeyboard : nullptr,
                               n7qDeviceGetInt(1));
  kb.pollingOn = 1;
  kb.t9Input = ConfigGetBoolDefault("WinMobET9", 0) ? 1 : 0;
  if (KeyboardImeWantedAtInit()) {
    InputMethodOpenFully();
    kb.imeOpenedAtInit = 1;
    if (!KeyboardImeWanted()) {
      CompositionCancel();
      ContextSetOpen(false);
    }
  }
  kb.spellOff = ConfigGetIntDefault("WinMobDisableSpell", 0) == kSpellOff ? 1 : 0;
  kb.arrowDelay = static_cast<uint16_t>(ConfigGetIntDefault("WinMobVolKeyIgnoreForUpDown", 0));
  KeyboardSliderUpdate();
  return 0;
}

void WinceKeyboardTerminate() {
  kb.pollingOn = 0;
  DelayedFree();
}

void WinceKeyboardPoll() {
  if (!kb.pollingOn) return;
  const int softKeys[] = {kKeyLsk, kKeyRsk};
  for (int key : softKeys) {
    bool pressed = wce::GetAsyncKeyState(VirtualKeyOfKeyId(key)) != 0;
    bool down = (KeyboardLiveState(key) & 1) != 0;
    if (pressed && !down) KeyEvent(key, 1);
    if (!pressed && down) KeyEvent(key, 0);
  }
  if (kb.releaseGuard > 0) --kb.releaseGuard;
  for (int i = 0; i < kb.heldCount;) {
    uint32_t vk = kb.held[i];
    bool stillDown = (wce::GetAsyncKeyState(static_cast<int>(vk)) & kAsyncDown) != 0;
    if (!stillDown && (KeyboardLiveState(KeyIdOfVirtualKey(static_cast<int>(vk))) & 1)) {
      HeldRemoveAt(i);
      KeyMessageHandle(static_cast<int>(vk), 0, 0);
      kb.releaseGuard = kReleaseGuardPolls;
      continue;
    }
    ++i;
  }
}

int WinceKeyboardGetInt(int property) {
  switch (property) {
    case kPropKeypad: return kb.kind == kKeyboardSliderClosed ? 1 : AllKeysExist(kKeyDigit0, 10);
    case kPropAlpha: return AllKeysExist(kKeyLetterA, 26);
    case kPropDirection: return 1;
    case kPropDpadSteps: return 0;
    default: SetError(kErrKeyboard, kErrBadArgument, kErrorLevelRejected); return -1;
  }
}

int WinceKeyboardSetInt(int property, int value) {
  if (property != kPropCharInput) {
    SetError(kErrKeyboard, kErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  if (!kb.t9Input) return 0;
  if (value == 1) {
    ContextSetOpen(true);
  } else {
    CompositionCancel();
    ContextSetOpen(false);
  }
  return 0;
}

int WinceKeyboardGetKeyName(char* buffer, int keyId, int terminate) {
  int shown = keyId;
  if (keyId >= kKeyAbsFirst && keyId <= kKeyAbsLast) {
    int real = KeyboardAbsToReal(keyId);
    if (real != 0) shown = real;
  }
  const char* name = KeyNameWinCe(shown);
  size_t length = strlen(name);
  memcpy(buffer, name, length);
  if (terminate) buffer[length] = 0;
  return 0;
}

int WinceKeyboardDefaultAbsKey(int abstractKey) { return KeyboardDefaultAbsKey(kb.kind, abstractKey); }

// ---- The key-message steps and the key state ----

int KeyMessageHandle(int virtualKey, int down, int track) {
  if (kb.brokenScanCodes) virtualKey = BrokenScanCodeMap(kb.brokenScanCodes, virtualKey);
  if (virtualKey == wce::VK_DPAD || virtualKey == wce::VK_ACTION) return 1;  // the pad's companions
  int key = KeyIdOfVirtualKey(virtualKey);
  if (key == 0) return 0;
  if (!track) {
    KeyEvent(key, down ? 1 : 0);
    return 1;
  }
  if ((virtualKey == wce::VK_UP || virtualKey == wce::VK_DOWN) && kb.arrowDelay != 0) {
    if (n7qKeyboardGetInt(kPropDirection) == 0) return 0;
    DelayedAppend(virtualKey, down, n7qTimerGetMs() + kb.arrowDelay);
    return 0;
  }
  uint32_t vk = static_cast<uint32_t>(virtualKey);
  int held = HeldIndex(vk);
  if (down) {
    if (held >= 0) return 0;  // the key repeats
    if (kb.heldCount < kHeldKeysMax) kb.held[kb.heldCount++] = vk;
    KeyEvent(key, 1);
    return 1;
  }
  if (held >= 0) {
    HeldRemoveAt(held);
    KeyEvent(key, 0);
    return 1;
  }
  int last = KeyboardLastState(key);
  if (last & (1 | 4)) return 0;
  // The system swallowed the key-down: the application still gets a whole press. Just after
  // the poll released the key itself, this is that key's own late release.
  if (kb.releaseGuard == 0) {
    KeyEvent(key, 1);
    KeyEvent(key, 0);
  }
  return 1;
}

void DelayedKeysDeliver(int64_t now) {
  for (int i = 0; i < kb.delayedCount;) {
    if (kb.delayed[i].due < now) {
      DelayedKeyEvent e = kb.delayed[i];
      DelayedRemoveAt(i);
      KeyMessageHandle(static_cast<int>(e.virtualKey), e.down, 0);
    } else {
      ++i;
    }
  }
}

void KeyPollingOn() {
  if (!KeyboardStarted()) {
    RefuseNotStarted();
    return;
  }
  kb.pollingOn = 1;
}

void KeyPollingOff() {
  if (!KeyboardStarted()) {
    RefuseNotStarted();
    return;
  }
  kb.pollingOn = 0;
}

int KeyPollingIsOn() { return kb.pollingOn; }

int KeyStateByte(int keyId) {
  if (!KeyboardStarted()) return RefuseNotStarted();
  if (keyId < 0 || keyId > kKeyAbsLast)
    return SetError(kErrKeyboard, kErrBadArgument, kErrorLevelRejected);
  return KeyboardLiveState(keyId);
}

int KeyboardProperty(int property) {
  if (KeyboardStarted()) return n7qKeyboardGetInt(property);
  if (property >= kPropKeypad && property <= kPropDpadSteps) return WinceKeyboardGetInt(property);
  // The module sets its character-input byte before this host's init asks for it.
  if (property == kPropCharInput) return KeyboardCharInputOn();
  return 0;
}

int KeyboardKind() { return kb.kind; }

void KeyboardSliderUpdate() {
  if (kb.kind != kKeyboardSliderClosed && kb.kind != kKeyboardSliderOpen) return;
  if (wce::GetSystemMetrics(wce::SM_CXSCREEN) > wce::GetSystemMetrics(wce::SM_CYSCREEN)) {
    kb.kind = kKeyboardSliderOpen;
    if (kb.imeOpenedAtInit) InputMethodOpenFully();
  } else {
    kb.kind = kKeyboardSliderClosed;
    if (kb.imeOpenedAtInit) ContextSetOpen(false);
  }
}

// ---- The main window's key messages ----

namespace {

// While a composition runs the input method keeps its editing keys.
bool ComposingKey(int key) {
  return WinceDisplayStateGet()->compositionFlag &&
         (key == wce::VK_BACK || key == wce::VK_RETURN || key == wce::VK_TBACK ||
          (key >= int{wce::VK_LEFT} && key <= int{wce::VK_DOWN}));
}

// With Shift held the digits are the system's (its symbols).
bool ShiftedDigit(int key) { return (KeyStateByte(kKeyShift) & 1) && key >= '0' && key <= '9'; }

bool VolumeKey(int key) { return key == wce::VK_TVOLUMEUP || key == wce::VK_TVOLUMEDOWN; }

// 1 handled, 0 the system's.
int KeyDown(wce::HWND window, int key) {
  DeviceEventWake();
  if (ComposingKey(key)) return 1;
  if (key == wce::VK_LWIN) {
    SwitchToDesktop();
    return 1;
  }
  if (key == wce::VK_TEND) {
    wce::PostMessageW(window, wce::WM_CLOSE, 0, 0);
    return 1;
  }
  if (VolumeKey(key)) return 1;  // they act on release
  if (!KeyPollingIsOn() || ShiftedDigit(key)) return 0;
  KeyMessageHandle(key, 1, 1);
  return 1;
}

// A volume key changes the volume unless the settings leave it to the application, and
// takes the arrow of its direction held back for it.
void VolumeKeyReleased(int key) {
  bool up = key == wce::VK_TVOLUMEUP;
  if (!ConfigGetBoolDefault("WinMobVolKeyIgnoreForVolume", 0)) VolumeKeyPressed(up ? 1 : 0);
  if (ConfigGetBoolDefault("WinMobVolKeyIgnoreForUpDown", 0) && KeyboardProperty(kPropDirection)) {
    DelayedKeysDrop(up ? wce::VK_UP : wce::VK_DOWN);
  }
}

int KeyUp(int key) {
  if (VolumeKey(key)) VolumeKeyReleased(key);
  if (!KeyPollingIsOn()) return 0;
  if (key == wce::VK_TTALK) ActivityBackground();
  if (ShiftedDigit(key)) return 0;
  if (ComposingKey(key)) return 1;
  KeyMessageHandle(key, 0, 1);
  return 1;
}

}  // namespace

int KeyboardWindowMessage(wce::HWND window, wce::UINT message, wce::WPARAM wparam) {
  int key = static_cast<int16_t>(wparam);
  switch (message) {
    case wce::WM_KEYDOWN: return KeyDown(window, key);
    case wce::WM_KEYUP: return KeyUp(key);
    case wce::WM_CHAR:
      if (ConfigGetIntDefault("WinMobDisableSpell", 0) != kSpellOff) {
        KeyboardQueueChar(static_cast<uint16_t>(wparam & 0xFFFF));
      }
      return 1;
    case wce::WM_HOTKEY:
      // The Windows keys go to the desktop; the system still sees them.
      if (wparam == wce::VK_LWIN || wparam == wce::VK_RWIN) {
        WinceActivityStateGet()->windowsKeySeen = 1;
        SwitchToDesktop();
      }
      return 0;
    default: return 0;
  }
}

namespace {

int HasKeyboardRead(uint32_t* value) {
  return RegistryReadDword(wce::HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Shell", "HasKeyboard", value);
}

}  // namespace
