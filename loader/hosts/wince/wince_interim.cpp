// Least bodies of the services in wince_interim.h: the fields are plain, key input does not
// go through the input method, and the display is never turned.
#include "wince_interim.h"

namespace {
WinceHostDialog hostDialog;
}  // namespace

WinceHostDialog* WinceHostDialogGet() { return &hostDialog; }
bool KeyboardImeWanted() { return false; }
int DisplaySetFixedOrientation() { return 0; }
int DisplayRestoreOrientation() { return 0; }
