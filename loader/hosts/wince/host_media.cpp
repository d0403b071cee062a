// Media roles of loader_wince: compressed audio and movies through the media player (one at a
// time, audio or video), JPEG stills through the image viewer. Pause, resume and stop share
// one shape for both devices; the Video twins also tell the application of pause and resume.

#include "host/host_media.h"
#include "host/host_upcalls.h"
#include "wince_api.h"
#include "wince_media.h"
#include "wince_services.h"

namespace {

enum : int32_t {
  kErrBadProperty = 1,
  kErrGraph = 6,
  kErrFromMemory = 7,
  kErrCannotRender = 1000,
  kErrNotApplicable = 1001,
};
enum : int { kContainerJpeg = 3, kPropVolume = 0, kPropStatus = 1, kPropPosition = 2 };

MediaHostState& Media() { return *MediaHostStateGet(); }
uint32_t ErrorDeviceOf(uint32_t kind) { return kind == kMediaKindVideo ? kErrVideo : kErrAudio; }
// Each kind keeps its own state word, apart from the one current player, so a status can be read
// after the player is gone. Any kind other than video gets the audio word.
uint32_t* StateWord(uint32_t kind) {
  return kind == kMediaKindVideo ? &Media().videoState : &Media().audioState;
}

// The result is 1 so that a caller can report and leave in one statement.
int Fail(uint32_t kind, int32_t code) {
  wince_services.SetError(ErrorDeviceOf(kind), code, kErrorLevelRejected);
  return 1;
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
  // Copied first: the player is deleted before the event goes out, and p must not be read after
  // that.
  uint32_t device = p->endDevice, event = p->endEvent;
  *StateWord(p->kind) = kMediaFailed;
  p->ops->ReleaseGraph(p);
  wince_services.DestroyCurrentPlayer();
  MediaSendUnlessBusy(device, event);
}

// Pause (pause set) or resume of the current player of that kind.
int PauseOrResume(uint32_t kind, bool pause) {
  MediaPlayer* p = Media().current;
  // A player of the other kind is left alone: pausing video while audio plays gives 1001 on the
  // video device and the audio goes on.
  if (p == nullptr || p->kind != kind) return Fail(kind, kErrNotApplicable);
  uint32_t s = p->ops->QueryState(p);
  // Pause needs a playing player and resume a paused one. A second pause finds kMediaPaused where
  // kMediaPlaying is wanted, falls through to the end and gives 1001.
  if (s == (pause ? kMediaPlaying : kMediaPaused)) {
    int r = pause ? p->ops->PlayerPause(p) : p->ops->PlayerResume(p);
    if (r != kMediaOk) {
      // The player no longer exists after this call; only kind may be used from here on.
      DropFailed(p);
      return Fail(kind, kErrGraph);
    }
    if (pause) p->ops->MarkPaused(p);
    else p->ops->MarkPlaying(p);
    if (kind == kMediaKindVideo) MediaSendUnlessBusy(kMediaKindVideo, pause ? kMediaEventPaused : kMediaEventResumed);
    return 0;
  }
  if (s == kMediaFailed) {
    *StateWord(kind) = kMediaFailed;
    return Fail(kind, kErrGraph);
  }
  return Fail(kind, kErrNotApplicable);
}

// There is no result to return, so a failed stop shows only in the state word and the error. With
// no player of this kind the word is simply reset, which also clears an earlier failure: status 3
// becomes 0.
void StopKind(uint32_t kind) {
  MediaPlayer* p = Media().current;
  if (p == nullptr || p->kind != kind) {
    *StateWord(kind) = kMediaStopped;
    return;
  }
  uint32_t s = p->ops->QueryState(p);
  if (s == kMediaStopped) return;
  if (s == kMediaPaused || s == kMediaPlaying) {
    if (p->ops->PlayerStop(p) != kMediaOk) {
      DropFailed(p);
      Fail(kind, kErrGraph);
      return;
    }
    // The event goes out last, when the player is already gone, because the application's callback
    // may start a new one. What it needs is therefore copied before the release.
    uint32_t device = p->endDevice, event = p->endEvent;
    p->ops->MarkStopped(p);
    p->ops->ReleaseGraph(p);
    wince_services.DestroyCurrentPlayer();
    MediaSendUnlessBusy(device, event);
    return;
  }
  if (s == kMediaFailed) {
    *StateWord(kind) = kMediaFailed;
    Fail(kind, kErrGraph);
    return;
  }
  *StateWord(kind) = kMediaStopped;
}

// The current player makes way: stopped, released, deleted, its stopped event sent. 1 when
// the application's callback started something new meanwhile (a player, or with count_viewer
// an image viewer made during the callback; one shown before does not count), which the
// caller then leaves alone.
int ReplaceCurrent(bool count_viewer) {
  // Callers check that there is a current player before calling; it is used here without a test.
  MediaPlayer* p = Media().current;
  uint32_t device = p->endDevice, event = p->endEvent;
  // Counted rather than compared by pointer: with 4 viewers made before the event and 5 after it,
  // the callback has shown a still, whatever address the new viewer has.
  uint32_t viewers = VideoHostStateGet()->viewersMade;
  StopAndReleaseCurrent();
  wince_services.DestroyCurrentPlayer();
  if (!MediaSendUnlessBusy(device, event)) return 0;
  return Media().current != nullptr || (count_viewer && VideoHostStateGet()->viewersMade != viewers);
}

// After a failed start: the state word back to stopped, the player released and deleted.
int StartFailed(uint32_t kind, int32_t code) {
  *StateWord(kind) = kMediaStopped;
  // The getter may have failed without leaving a current player; then only the word and the error
  // are set. No stopped event is sent for a start that failed.
  if (MediaPlayer* p = Media().current) {
    p->ops->ReleaseGraph(p);
    wince_services.DestroyCurrentPlayer();
  }
  return Fail(kind, code);
}

// A started player: confirmed playing (bounded, like every state query), marked so.
void ConfirmPlaying(MediaPlayer* p) {
  // The loop ends at the first confirmation or after 100 queries, and the player is marked playing
  // in either case.
  for (int i = 0; i < 100 && !PlayerIsPlaying(p); ++i) {
  }
  p->ops->MarkPlaying(p);
}

// Closed before it is deleted, and the pointer cleared, so a second call does nothing.
void ViewerDrop() {
  VideoHostState* v = VideoHostStateGet();
  if (v->viewer == nullptr) return;
  ImageViewerClose(v->viewer);
  ImageViewerDelete(v->viewer);
  v->viewer = nullptr;
}

// A still image from a file (data null) or from memory.
int ShowStill(const char* path, const void* data, int size, int x, int y, int width, int height) {
  Media().videoState = kMediaStopped;
  MediaPlayer* p = Media().current;
  // Only a video player makes way for a still. If the callback started something else, that stays
  // and this request ends as a success without showing its image.
  if (p != nullptr && p->kind == kMediaKindVideo && ReplaceCurrent(true)) return 0;
  ViewerDrop();
  VideoHostState* v = VideoHostStateGet();
  v->viewer = data == nullptr ? ImageViewerFromFile(path, x, y, width, height)
                              : ImageViewerFromBuffer(data, size, x, y, width, height);
  if (v->viewer == nullptr) return Fail(kMediaKindVideo, kErrGraph);
  ++v->viewersMade;
  // A viewer that fails to load stays in the state until the next ViewerDrop.
  if (ImageViewerLoad(v->viewer) != 0) return Fail(kMediaKindVideo, kErrGraph);
  // Both pointers are kept because the started event runs application code, which may replace the
  // viewer or start a player. A new player ends the call without the stopped event; a replaced
  // viewer is not redrawn through the old pointer.
  ImageViewer* shown = v->viewer;
  MediaPlayer* playing = Media().current;  // an audio play goes on beside the still
  MediaSendUnlessBusy(kMediaKindVideo, kMediaEventStarted);
  if (Media().current != nullptr && Media().current != playing) return 0;
  if (v->viewer == shown) ImageViewerInvalidate(shown);
  // A still has no playing time, so its stopped event follows within the same call.
  MediaSendUnlessBusy(kMediaKindVideo, kMediaEventStopped);
  return 0;
}

// Indexed by codec - 1, so the order matters. Several codecs share a key: 2 and 3, 5 and 9, 7 and
// 10.
const char* const kVideoCodecKeys[] = {
    "SupportsVideoMPEG4",    "SupportsVideo3GPP",     "SupportsVideo3GPP",    "SupportsVideo3GPPH263",
    "SupportsVideo3GPPH264", "SupportsVideo3GPPAMR",  "SupportsVideo3GPPAAC", "SupportsVideo3GPPMPEG4",
    "SupportsVideo3GPPH264", "SupportsVideo3GPPAAC",
};

int GetIntOf(uint32_t kind, int property) {
  uint32_t word = *StateWord(kind);
  if (property == kPropStatus) return StatusOf(word);
  if (property == kPropPosition) {
    MediaPlayer* p = Media().current;
    // Position is 0, without an error, when this kind is not playing or paused.
    if (p == nullptr || word == kMediaStopped || word == kMediaFailed) return 0;
    return static_cast<int>(QueryPositionMs(p));
  }
  if (property == 5) return 1;
  if (property == 4 && kind == kMediaKindAudio) return 0;
  // Volume ends here too: it can be set but not read, and gives -1 with error 1.
  wince_services.SetError(ErrorDeviceOf(kind), kErrBadProperty, kErrorLevelRejected);
  return -1;
}

// Without a player of this kind that has a graph there is nothing to apply, which counts as
// success.
int SetVolumeOf(uint32_t kind) {
  MediaPlayer* p = Media().current;
  if (p == nullptr || p->kind != kind || !p->graphCreated) return 0;
  return ApplyVolume(p) != kMediaOk ? Fail(kind, kErrGraph) : 0;
}

}  // namespace

int HostAudioInit() {
  AudioHostSettingsSet(ConfigGetIntDefault("SupportsAudio", 1), ConfigGetIntDefault("AudioVolumeDefault", 76));
  wce::CoInitializeEx(nullptr, wce::COINIT_MULTITHREADED);  // a failure shows when a graph is made
  return 0;
}

void HostAudioTerminate() {
  // Whatever its kind, the player is released before COM is closed, since its graph depends on
  // COM.
  if (Media().current != nullptr) StopAndReleaseCurrent();
  wce::CoUninitialize();
}

void HostAudioPoll() { wince_services.MediaPoll(); }

int HostAudioPlayFile(const char* hostPath, int playCount, int codec) {
  Media().audioState = kMediaStopped;
  if (AudioSupportsAudio() == 0) return 1;
  // Audio replaces a player of either kind. A still shown during the callback does not cancel this
  // start, hence false.
  if (Media().current != nullptr && ReplaceCurrent(false)) return 0;
  int status;
  MediaPlayer* p = AudioPlayerGet(hostPath, playCount, codec, &status);
  if (status != kMediaOk) return StartFailed(kMediaKindAudio, kErrGraph);
  int r = MediaPlayerPlay(p);
  if (r != kMediaOk) return StartFailed(kMediaKindAudio, r == kMediaCannotRender ? kErrCannotRender : kErrGraph);
  ConfirmPlaying(p);
  return 0;
}

int HostAudioPlayBuffer(const void*, int, int, int) { return Fail(kMediaKindAudio, kErrFromMemory); }
int HostAudioPause() { return PauseOrResume(kMediaKindAudio, true); }
int HostAudioResume() { return PauseOrResume(kMediaKindAudio, false); }
void HostAudioStop() { StopKind(kMediaKindAudio); }

int HostAudioIsCodecSupported(int codec) { return codec == 1 || codec == 2 || codec == 6; }

int HostAudioGetInt(int property) { return GetIntOf(kMediaKindAudio, property); }

int HostAudioSetInt(int property, int value) {
  if (property == kPropVolume) return SetVolumeOf(kMediaKindAudio);
  // Property 4 accepts only 0, the value GetIntOf reports for it.
  if (property == 4 && value == 0) return 0;
  return Fail(kMediaKindAudio, kErrBadProperty);
}

int HostVideoInit() {
  VideoHostState* v = VideoHostStateGet();
  v->supportsVideoWindow = ConfigGetBoolDefault("SupportsVideoWindow", 1) != 0;
  v->viewer = nullptr;
  // Video takes its own COM initialization beside audio's; each terminate gives one back.
  wce::CoInitializeEx(nullptr, wce::COINIT_MULTITHREADED);
  return 0;
}

void HostVideoTerminate() {
  if (Media().current != nullptr) StopAndReleaseCurrent();
  ViewerDrop();
  wce::CoUninitialize();
}

void HostVideoPoll() { wince_services.MediaPoll(); }

int HostVideoPlayFile(const char* hostPath, int playCount, int x, int y, int width, int height, int container) {
  if (container == kContainerJpeg) return ShowStill(hostPath, nullptr, 0, x, y, width, height);
  Media().videoState = kMediaStopped;
  if (Media().current != nullptr && ReplaceCurrent(true)) return 0;
  int status;
  MediaPlayer* p = VideoPlayerGet(hostPath, playCount, x, y, width, height, &status);
  if (status != kMediaOk) return StartFailed(kMediaKindVideo, kErrGraph);
  int r = MediaPlayerPlay(p);
  if (r != kMediaOk) return StartFailed(kMediaKindVideo, r == kMediaCannotRender ? kErrCannotRender : kErrGraph);
  ConfirmPlaying(p);
  // Sent only after the player is marked playing, so a callback that asks for the status sees 1.
  MediaSendUnlessBusy(kMediaKindVideo, kMediaEventStarted);
  return 0;
}

int HostVideoPlayBuffer(const void* buffer, int size, int, int x, int y, int width, int height, int container) {
  if (container != kContainerJpeg) return Fail(kMediaKindVideo, kErrFromMemory);
  return ShowStill(nullptr, buffer, size, x, y, width, height);
}

int HostVideoPause() { return PauseOrResume(kMediaKindVideo, true); }
int HostVideoResume() { return PauseOrResume(kMediaKindVideo, false); }
void HostVideoStop() { StopKind(kMediaKindVideo); }
// Answers from the state word, without querying the player.
int HostVideoIsPlaying() { return Media().videoState == kMediaPlaying; }

int HostVideoIsCodecSupported(int codec) {
  // Keeps codec - 1 within the ten rows of the key table.
  if (codec < 1 || codec > 10) return 0;
  return ConfigGetBoolDefault(kVideoCodecKeys[codec - 1], 1) != 0;
}

int HostVideoGetInt(int property) { return GetIntOf(kMediaKindVideo, property); }

int HostVideoSetInt(int property, int) {
  if (property == kPropVolume) return SetVolumeOf(kMediaKindVideo);
  return Fail(kMediaKindVideo, kErrBadProperty);
}
