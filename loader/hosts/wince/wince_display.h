// The display's bytes that the main window's messages and the activity changes set and read;
// the display back end owns them (and the rest of its state beside them).
#pragma once

#include <stdint.h>

struct WinceDisplayState {
  uint8_t resetupPending;       // rebuild the display at the next present or buffer swap
  uint8_t sizeChanged;          // the window size changed: re-derive the device rectangle
  uint8_t orientationRestored;  // the orientation was given back (background); none is forced
  uint8_t toshibaTweak;         // FixScreenOrientation and WinMobDisableToshibaAutorotate
  int32_t compositionFlag;      // 1 between an input-method composition's start and end
};

WinceDisplayState* WinceDisplayStateGet();
