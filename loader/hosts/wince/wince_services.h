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
// The foreground paint between BeginPaint and EndPaint (an image viewer's picture, once).
void DisplayPaint(wce::HWND window);
// Quarter turns of the picture against the panel's natural position (0-3).
int DisplayPanelTurn();

// ---- Registry tweaks ----
#include "wince_registry.h"

// ---- Media ----
// 1 while a current media player exists.
int MediaPlayerExists();
// The media back end's check for a finished play.
void MediaPoll();
// Handles the waiting media player events (message 0x8001).
void MediaEventsHandle();
// The current player's part in the activity changes.
int SuspendForBackground();
int ResumeFromBackground();
// The current player's graph goes, then the player itself.
void ReleaseGraph();
void DestroyCurrentPlayer();
// Delivers a queued media-end callback synchronously unless the media layer is busy.
void MediaEndCallbackDeliver();

// ---- Sound output ----
// 2 while the output is stopped, 256 while its refill thread runs.
int SoundOutputState();

// ---- Keyboard and input method ----
// KeyMessageHandle, DelayedKeysDrop, DelayedKeysDeliver, KeyPollingOn / Off / IsOn,
// KeyStateByte, KeyboardProperty, KeyboardKind, KeyboardSliderUpdate.
#include "wince_keyboard.h"

// ---- Pointer ----
// PointerGateOn / Off / IsOn.
#include "wince_pointer.h"
