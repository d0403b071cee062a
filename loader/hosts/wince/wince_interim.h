// What the text input and the launch call in concerns of this host that are still to come:
// the host dialog fields of the activity state, whether key input goes through the input
// method, and the display orientation. The bodies in wince_interim.cpp do nothing or answer
// "no"; the concerns that own them replace this file.
#pragma once

#include <stdint.h>

#include "wince_api.h"

// The host dialog fields: the window of the modal host dialog that is open (all ones while
// it is being opened, null when none), set active by the foreground change while such a
// dialog is open, and shown when the foreground change has shown it again.
struct WinceHostDialog {
  wce::HWND window;
  uint8_t active;
  uint8_t shown;
};
WinceHostDialog* WinceHostDialogGet();
inline wce::HWND const kHostDialogOpening = reinterpret_cast<wce::HWND>(~uintptr_t{0});

// Whether key input goes through the input method.
bool KeyboardImeWanted();
// Forces the configured fixed orientation: 1 when it turned the display.
int DisplaySetFixedOrientation();
// Gives the display orientation back: 1 when it acted.
int DisplayRestoreOrientation();
