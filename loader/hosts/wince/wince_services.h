// What the message pump, the window procedure and the activity changes call in the other
// concerns of this host, grouped by the concern that owns each. One line each; the owner
// gives the body.
#pragma once

#include <stdint.h>

#include "wince_api.h"
#include "wince_display.h"

// ---- Display (DisplayClearScreen, GdiRepaint, DisplaySetFixedOrientation,
// DisplayRestoreOrientation, DisplayRecreate, DisplayPanelTurn: wince_display.h). DisplayPaint, the foreground
// paint between BeginPaint and EndPaint (an image viewer's picture, once), is the media's
// (wince_media.h, below).

// ---- Registry tweaks ----
#include "wince_registry.h"

// ---- Media ----
// MediaPlayerExists, MediaPoll, MediaEventsHandle, SuspendForBackground, ResumeFromBackground,
// ReleaseGraph, DestroyCurrentPlayer, MediaEndCallbackDeliver.
#include "wince_media.h"

// ---- Sound output ----
// SoundOutputState, and the volume save and restore of the media players.
#include "wince_sound.h"

// ---- Keyboard and input method ----
// KeyMessageHandle, DelayedKeysDrop, DelayedKeysDeliver, KeyPollingOn / Off / IsOn,
// KeyStateByte, KeyboardProperty, KeyboardKind, KeyboardSliderUpdate.
#include "wince_keyboard.h"

// ---- Pointer ----
// PointerGateOn / Off / IsOn.
#include "wince_pointer.h"
