// The text-input extension "n7qOSReadString": a line of text asked of the user in a modal
// dialog that brings up the input panel, and gives way to the activity changes while open.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "wince_api.h"

enum : uint32_t {
  kTextInputUnits = 1024,   // prompt, default and typed text, terminator included
  kTextInputResultBytes = 1024,
  kTextInputSecret = 1,     // flags: characters echoed as '*'
};

// The host dialog window while the dialog is being opened (before its window exists).
inline wce::HWND const kHostDialogOpening = reinterpret_cast<wce::HWND>(~uintptr_t{0});

// Registers "n7qOSReadString" (two entries, no init or terminate, no globals).
void ExtRegisterOSReadString();
// OSReadStringUTF8WithDefault with an empty default.
N7Q_APPCALL const char* OSReadStringUTF8(const char* prompt, int32_t flags);
// The text the user confirmed with OK, as UTF-8 in the one result buffer (valid until the next
// call, which wipes it first); "" when cancelled, when the device is not running, when the
// prompt or default does not fit 1023 units, or when the answer does not fit the buffer.
N7Q_APPCALL const char* OSReadStringUTF8WithDefault(const char* prompt, const char* defaultText,
                                                     int32_t flags);

// The dialog for one request (on the caller's stack while it runs).
struct TextInputDialog {
  const wce::WCHAR* prompt;
  int32_t flags;
  uint8_t inputOn;  // the input method and the input panel were switched on for this dialog
  wce::WCHAR* text;  // default in, the user's text out
  uint32_t capacity;
  int32_t screenWidth;  // when the input was switched on
  wce::HINSTANCE module;
  wce::SIPINFO savedPanel;
  uint8_t panelSaved;
  wce::HWND dialog;
  wce::HWND edit;
};
// Runs the dialog: 1 OK, 2 Cancel, 0 when it could not run (a missing argument, the template
// not found, the dialog refused).
int TextInputRun(const wce::WCHAR* prompt, int32_t flags, wce::WCHAR* text, uint32_t capacity,
                 wce::HWND mainWindow);
wce::INT_PTR TextInputDialogProc(wce::HWND dialog, wce::UINT message, wce::WPARAM wparam,
                                 wce::LPARAM lparam);
