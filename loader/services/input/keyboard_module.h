// Keyboard module: live and snapshot key states, abstract-key bindings, the typed-character
// queue, and the key names of key_table.def.
#pragma once

#include <stdint.h>

#include "host/host_keyboard.h"
#include "key_ids.h"
#include "n7q_abi.h"

// Keyboard events (device 13).
enum : int32_t { kKeyboardEventKey = 0, kKeyboardEventChar = 1 };
// KeyState bits.
enum : uint8_t { kStateDown = 1, kStatePressed = 2, kStateReleased = 4 };
enum : int { kAbsKeyPairs = 16, kCharQueueSize = 16 };

struct KeyEventData {
  int32_t keyId;
  int32_t down;
};

int KeyboardInit();
void KeyboardTerminate();
// The row's poll: the host reads the keys its event pump does not bring (the console's).
void KeyboardPoll(int64_t now);
// Releases every key that is down (with key-up events when sendEvents), then clears the
// states and the character queue.
void KeyboardReset(int sendEvents);
// The Keyboard row's resume entry: keys held across a pause are released, with events.
void KeyboardResume();
// KeyEvent and KeyboardQueueChar are up-calls of the host layer (host/host_upcalls.h), as are
// KeyNameParse and KeyDisplayName.
// The real key of the first pair bound to an abstract key, 0 when none.
int KeyboardAbsToReal(int abstractKey);

N7Q_APPCALL int n7qKeyboardAnyKey();
N7Q_APPCALL void n7qKeyboardClearState();
N7Q_APPCALL uint16_t n7qKeyboardGetChar();
// The longest name (Back Slash) needs 11 bytes.
N7Q_APPCALL int n7qKeyboardGetDisplayName(char* buffer, int keyId, int terminate);
N7Q_APPCALL int n7qKeyboardGetInt(int property);
N7Q_APPCALL int n7qKeyboardGetState(int keyId);
N7Q_APPCALL int n7qKeyboardSetInt(int property, int value);
N7Q_APPCALL int n7qKeyboardUpdate();
