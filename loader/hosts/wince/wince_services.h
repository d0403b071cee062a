// What the message pump, the window procedure and the activity changes call in the other
// concerns of this host, grouped by the concern that owns each. One line each; the owner
// gives the real body (wince_pending.cpp holds the ones still to come, which do nothing or
// answer "none").
#pragma once

#include <stdint.h>

#include "wince_api.h"

// ---- Display ----
// Fills the window's client area with the clear colour (argument 0 from every caller here).
void DisplayClearScreen(int argument);
// Background repaint: presents again while in the background with the GDI back end.
void GdiRepaint();
// Forces the configured fixed orientation: 1 when it turned the display.
int DisplaySetFixedOrientation();
// Gives the display orientation back: 1 when it acted.
int DisplayRestoreOrientation();
// Releases the display back end and runs the surface configuration again.
void DisplayRecreate();
// DisplayPaint, the foreground paint between BeginPaint and EndPaint (an image viewer's
// picture, once), is the media's (wince_media.h, below).
// Quarter turns of the picture against the panel's natural position (0-3).
int DisplayPanelTurn();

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
