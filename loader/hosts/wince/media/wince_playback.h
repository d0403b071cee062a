// The playback steps the audio and video roles of this host share: one player at a time,
// audio or video (wince_media.h), each step failing with its device's error.
#pragma once

#include <stdint.h>

#include "media/wince_media.h"

enum : int32_t {
  kErrBadProperty = 1,
  kErrGraph = 6,
  kErrFromMemory = 7,
  kErrCannotRender = 1000,
  kErrNotApplicable = 1001,
};
enum : int { kPropVolume = 0, kPropStatus = 1, kPropPosition = 2 };

// The host's media state.
inline MediaHostState& PlaybackState() { return *MediaHostStateGet(); }
// Sets the error of the kind's device (Audio or Video) with code; 1.
int PlaybackFail(uint32_t kind, int32_t code);
// Pause (pause set) or resume of the current player of that kind; 0 / 1 with the error set.
int PlaybackPauseOrResume(uint32_t kind, bool pause);
// Stops the current player of that kind, if any.
void PlaybackStop(uint32_t kind);
// The current player makes way: stopped, released, deleted, its stopped event sent. 1 when
// the application's callback started something new meanwhile (a player, or with countViewer
// an image viewer made during the callback; one shown before does not count), which the
// caller then leaves alone.
int PlaybackReplaceCurrent(bool countViewer);
// After a failed start: the state word back to stopped, the player released and deleted;
// PlaybackFail's 1.
int PlaybackStartFailed(uint32_t kind, int32_t code);
// A started player: confirmed playing (bounded, like every state query), marked so.
void PlaybackConfirmPlaying(MediaPlayer* p);
// The status, position and availability properties of that kind.
int PlaybackGetInt(uint32_t kind, int property);
// Hands the module's volume to the current player of that kind; 0 / 1 with the error set.
int PlaybackSetVolume(uint32_t kind);
