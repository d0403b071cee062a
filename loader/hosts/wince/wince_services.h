// What the message pump, the window procedure and the activity changes call in the other
// concerns of this host, grouped by the concern that owns each. One line each; the owner
// gives the real body (wince_pending.cpp holds the ones still to come, which do nothing or
// answer "none").
#pragma once

#include <stdint.h>

#include "wince_api.h"
#include "wince_display.h"

// ---- Display (DisplayClearScreen, GdiRepaint, DisplaySetFixedOrientation,
// DisplayRestoreOrientation, DisplayRecreate: wince_display.h). DisplayPaint, the foreground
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
