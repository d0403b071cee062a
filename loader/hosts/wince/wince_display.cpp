// The display's state block.
#include "wince_display.h"

namespace {
WinceDisplayState display_state;
}  // namespace

WinceDisplayState* WinceDisplayStateGet() { return &display_state; }
