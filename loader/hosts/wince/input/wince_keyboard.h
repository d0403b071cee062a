// The keyboard and input-method host of loader_wince: virtual keys to KeyIds and back, the
// device's kind of keyboard, the keys it has and its default abstract keys, what each key
// message of the main window does, keys held down, soft keys polled, arrow keys held back for
// a following volume key, and the input method opened for character input. The roles of host/host_keyboard.h call in here (host_keyboard.cpp).
#pragma once

#include <stdint.h>

#include "wince_api.h"

// KeyboardTypeWinCe: the device's kind of keyboard.
enum : int32_t {
  kKeyboardPhoneNumpad = 0,
  kKeyboardOverlapAlphaNumeric = 1,
  kKeyboardButtonsOnly = 2,
  kKeyboardFullAlphaNumeric = 3,
  kKeyboardSliderClosed = 4,
  kKeyboardSliderOpen = 5,
};

// ---- The roles' bodies ----
int WinceKeyboardInit();
void WinceKeyboardTerminate();
void WinceKeyboardPoll();
int WinceKeyboardGetInt(int property);
int WinceKeyboardSetInt(int property, int value);
int WinceKeyboardGetKeyName(char* buffer, int keyId, int terminate);
int WinceKeyboardDefaultAbsKey(int abstractKey);

// ---- What the window procedure hands over ----
// A key message of the main window (WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_HOTKEY), handed over once
// as it comes: the keyboard decides what the key does (the application's key, the volume, the
// held-back arrows, the desktop, the close). 1 when the window is done with it, 0 when the
// system's default handling follows.
int KeyboardWindowMessage(wce::HWND window, wce::UINT message, wce::WPARAM wparam);

// ---- What the other concerns call ----
// The key message steps the window's messages, the poll and the delayed keys run: 1 handled,
// 0 not. track 0 is a key event as it stands (a delayed or polled one): neither held nor held
// back.
int KeyMessageHandle(int virtualKey, int down, int track);
// Delivers the delayed key events due strictly before now (Timer module ms).
void DelayedKeysDeliver(int64_t now);
// Key polling: on in the foreground, off in the background; (Keyboard, 5, 1) while the
// Keyboard module is off.
void KeyPollingOn();
void KeyPollingOff();
int KeyPollingIsOn();
// The live KeyState byte of a KeyId 0-210 (bit 0 down).
int KeyStateByte(int keyId);
// A Keyboard property (1 alpha keys, 2 direction keys, 4 character input); before the
// module runs (at its start) the host's own answer for 0-3 and the module's character-input
// byte for 4, else 0.
int KeyboardProperty(int property);
// The keyboard's kind (KeyboardTypeWinCe).
int KeyboardKind();
// A slider's kind follows the screen: open (5) when wider than high, closed (4) otherwise,
// with the input method opened or closed again when it was opened at the start.
void KeyboardSliderUpdate();

// ---- Tables (each one list) ----
// The KeyId of a virtual key as the device sends it (soft keys as application buttons
// included), 0 for none; and the virtual key of a KeyId, 0 for none.
int KeyIdOfVirtualKey(int virtualKey);
int VirtualKeyOfKeyId(int keyId);
// The host's display name of a KeyId: a single blank outside 0-98.
const char* KeyNameWinCe(int keyId);
// The virtual key after a broken-scan-code table (1-4; others change nothing).
int BrokenScanCodeMap(int table, int virtualKey);
// Whether a keyboard of that kind has the key.
int KeyboardTypeHasKey(int kind, int keyId);
// The default real key of abstract key 200-210 for a keyboard of that kind, 0 for none.
int KeyboardDefaultAbsKey(int kind, int abstractKey);
// The kind a KeyboardType text (NULL when absent), the broken-scan-code table, the
// HasKeyboard value (NULL when missing) and the device class give.
int KeyboardKindDecide(const char* keyboardType, int brokenScanCodes, const uint32_t* hasKeyboard,
                       int deviceClass);
