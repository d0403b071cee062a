// The playback steps the audio and video roles share (wince_playback.h): pause, resume and
// stop have one shape for both devices; the video twins also tell the application of pause
// and resume.
#include "host/host_upcalls.h"
#include "media/wince_playback.h"

#include "media/wince_media.h"

namespace {

uint32_t ErrorDeviceOf(uint32_t kind) { return kind == kMediaKindVideo ? kErrVideo : kErrAudio; }
uint32_t* StateWord(uint32_t kind) {
  return kind == kMediaKindVideo ? &PlaybackState().videoState : &PlaybackState().audioState;
}

// The status property: stopped 0, playing 1, paused 2, failed 3.
int StatusOf(uint32_t word) {
  switch (word) {
    case kMediaPlaying: return 1;
    case kMediaPaused: return 2;
    case kMediaFailed: return 3;
    default: return 0;
  }
}

// The current player ends in failure: released, deleted, its stopped event sent.
void DropFailed(MediaPlayer* p) {
  uint32_t device = p->endDevice, event = p->endEvent;
  *StateWord(p->kind) = kMediaFailed;
  p->ops->ReleaseGraph(p);
  DestroyCurrentPlayer();
  MediaSendUnlessBusy(device, event);
}

}  // namespace

int PlaybackFail(uint32_t kind, int32_t code) {
  SetError(ErrorDeviceOf(kind), code, kErrorLevelRejected);
  return 1;
}

// Pause (pause set) or resume of the current player of that kind.
int PlaybackPauseOrResume(uint32_t kind, bool pause) {
  MediaPlayer* p = PlaybackState().current;
  if (p == nullptr || p->kind != kind) return PlaybackFail(kind, kErrNotApplicable);
  uint32_t s = p->ops->QueryState(p);
  if (s == (pause ? kMediaPlaying : kMediaPaused)) {
    int r = pause ? p->ops->PlayerPause(p) : p->ops->PlayerResume(p);
    if (r != kMediaOk) {
      DropFailed(p);
      return PlaybackFail(kind, kErrGraph);
    }
    if (pause) p->ops->MarkPaused(p);
    else p->ops->MarkPlaying(p);
    if (kind == kMediaKindVideo) MediaSendUnlessBusy(kMediaKindVideo, pause ? kMediaEventPaused : kMediaEventResumed);
    return 0;
  }
  if (s == kMediaFailed) {
    *StateWord(kind) = kMediaFailed;
    return PlaybackFail(kind, kErrGraph);
  }
  return PlaybackFail(kind, kErrNotApplicable);
}

void PlaybackStop(uint32_t kind) {
  MediaPlayer* p = PlaybackState().current;
  if (p == nullptr || p->kind != kind) {
    *StateWord(kind) = kMediaStopped;
    return;
  }
  uint32_t s = p->ops->QueryState(p);
  if (s == kMediaStopped) return;
  if (s == kMediaPaused || s == kMediaPlaying) {
    if (p->ops->PlayerStop(p) != kMediaOk) {
      DropFailed(p);
      PlaybackFail(kind, kErrGraph);
      return;
    }
    uint32_t device = p->endDevice, event = p->endEvent;
    p->ops->MarkStopped(p);
    p->ops->ReleaseGraph(p);
    DestroyCurrentPlayer();
    MediaSendUnlessBusy(device, event);
    return;
  }
  if (s == kMediaFailed) {
    *StateWord(kind) = kMediaFailed;
    PlaybackFail(kind, kErrGraph);
    return;
  }
  *StateWord(kind) = kMediaStopped;
}

// The current player makes way: stopped, released, deleted, its stopped event sent. 1 when
// the application's callback started something new meanwhile (a player, or with countViewer
// an image viewer made during the callback; one shown before does not count), which the
// caller then leaves alone.
int PlaybackReplaceCurrent(bool countViewer) {
  MediaPlayer* p = PlaybackState().current;
  uint32_t device = p->endDevice, event = p->endEvent;
  uint32_t viewers = VideoHostStateGet()->viewersMade;
  StopAndReleaseCurrent();
  DestroyCurrentPlayer();
  if (!MediaSendUnlessBusy(device, event)) return 0;
  return PlaybackState().current != nullptr || (countViewer && VideoHostStateGet()->viewersMade != viewers);
}

// After a failed start: the state word back to stopped, the player released and deleted.
int PlaybackStartFailed(uint32_t kind, int32_t code) {
  *StateWord(kind) = kMediaStopped;
  if (MediaPlayer* p = PlaybackState().current) {
    p->ops->ReleaseGraph(p);
    DestroyCurrentPlayer();
  }
  return PlaybackFail(kind, code);
}

// A started player: confirmed playing (bounded, like every state query), marked so.
void PlaybackConfirmPlaying(MediaPlayer* p) {
  for (int i = 0; i < 100 && !PlayerIsPlaying(p); ++i) {
  }
  p->ops->MarkPlaying(p);
}

int PlaybackGetInt(uint32_t kind, int property) {
  uint32_t word = *StateWord(kind);
  if (property == kPropStatus) return StatusOf(word);
  if (property == kPropPosition) {
    MediaPlayer* p = PlaybackState().current;
    if (p == nullptr || word == kMediaStopped || word == kMediaFailed) return 0;
    return static_cast<int>(QueryPositionMs(p));
  }
  if (property == 5) return 1;
  if (property == 4 && kind == kMediaKindAudio) return 0;
  SetError(ErrorDeviceOf(kind), kErrBadProperty, kErrorLevelRejected);
  return -1;
}

int PlaybackSetVolume(uint32_t kind) {
  MediaPlayer* p = PlaybackState().current;
  if (p == nullptr || p->kind != kind || !p->graphCreated) return 0;
  return ApplyVolume(p) != kMediaOk ? PlaybackFail(kind, kErrGraph) : 0;
}

