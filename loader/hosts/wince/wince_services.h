// What the message pump, the window procedure and the activity changes call in the other
// concerns of this host, grouped by the concern that owns each. One line each; the owner
// gives the real body (wince_pending.cpp holds the ones still to come, which do nothing or
// answer "none").
#pragma once

#include <stdint.h>

#include "wince_api.h"
#include "wince_display.h"

// ---- Display (DisplayClearScreen, GdiRepaint, DisplaySetFixedOrientation,
// DisplayRestoreOrientation, DisplayRecreate: wince_display.h) ----
// The foreground paint between BeginPaint and EndPaint (an image viewer's picture, once).
void DisplayPaint(wce::HWND window);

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
// The key message steps: 1 handled, 0 not.
int KeyMessageHandle(int virtualKey, int down, int track);
// Removes every delayed event of that virtual key.
void DelayedKeysDrop(int virtualKey);
// Delivers the due delayed key events.
void DelayedKeysDeliver(int64_t now);
// Key polling: on in the foreground, off in the background.
void KeyPollingOn();
void KeyPollingOff();
int KeyPollingIsOn();
// The live key state byte of a KeyId (bit 0 down).
int KeyStateByte(int keyId);
// A keyboard property: 1 alpha keys, 2 direction keys, 4 character input.
int KeyboardProperty(int property);
// The keyboard's kind (4 a closed slider).
int KeyboardKind();

// ---- Pointer ----
// The pointer gate: on, button and motion messages reach the Pointer module.
void PointerGateOn();
void PointerGateOff();
int PointerGateIsOn();
