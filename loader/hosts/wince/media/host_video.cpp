// Video roles of loader_wince: movies through the media player (wince_playback.h), JPEG
// stills through the image viewer.
#include "host/host_video.h"

#include "host/host_upcalls.h"
#include "media/wince_playback.h"
#include "media/wince_media.h"

namespace {

enum : int { kContainerJpeg = 3 };

// Indexed by codec number less one, so the order must stay and the length must match the 1 to 10
// check in HostVideoIsCodecSupported. Codec 4 reads entry 3, SupportsVideo3GPPH263. Some codecs
// share a key: 2 and 3, 5 and 9, 7 and 10.
const char* const kVideoCodecKeys[] = {
    "SupportsVideoMPEG4",    "SupportsVideo3GPP",     "SupportsVideo3GPP",    "SupportsVideo3GPPH263",
    "SupportsVideo3GPPH264", "SupportsVideo3GPPAMR",  "SupportsVideo3GPPAAC", "SupportsVideo3GPPMPEG4",
    "SupportsVideo3GPPH264", "SupportsVideo3GPPAAC",
};

// Clearing the pointer makes a second call harmless, so callers need not know whether a still is
// showing.
void ViewerDrop() {
  VideoHostState* v = VideoHostStateGet();
  if (v->viewer == nullptr) return;
  ImageViewerClose(v->viewer);
  ImageViewerDelete(v->viewer);
  v->viewer = nullptr;
}

// A still image from a file (data null) or from memory.
int ShowStill(const char* path, const void* data, int size, int x, int y, int width, int height) {
  PlaybackState().videoState = kMediaStopped;
  MediaPlayer* p = PlaybackState().current;
  // Only a current video player is replaced; an audio player stays current while the still is
  // shown.
  if (p != nullptr && p->kind == kMediaKindVideo && PlaybackReplaceCurrent(true)) return 0;
  ViewerDrop();
  VideoHostState* v = VideoHostStateGet();
  v->viewer = data == nullptr ? ImageViewerFromFile(path, x, y, width, height)
                              : ImageViewerFromBuffer(data, size, x, y, width, height);
  if (v->viewer == nullptr) return PlaybackFail(kMediaKindVideo, kErrGraph);
  ++v->viewersMade;
  // When loading fails the viewer stays in the state, already counted in viewersMade, until the
  // next still or HostVideoTerminate drops it.
  if (ImageViewerLoad(v->viewer) != 0) return PlaybackFail(kMediaKindVideo, kErrGraph);
  ImageViewer* shown = v->viewer;
  MediaPlayer* playing = PlaybackState().current;  // an audio play goes on beside the still
  MediaSendUnlessBusy(kMediaKindVideo, kMediaEventStarted);
  // State is read again because it may have changed while the started event was sent. If another
  // player has become current, the still ends here without a stopped event, and the viewer is
  // redrawn below only if it is still the one made above.
  if (PlaybackState().current != nullptr && PlaybackState().current != playing) return 0;
  if (v->viewer == shown) ImageViewerInvalidate(shown);
  MediaSendUnlessBusy(kMediaKindVideo, kMediaEventStopped);
  return 0;
}

}  // namespace

int HostVideoInit() {
  VideoHostState* v = VideoHostStateGet();
  v->supportsVideoWindow = ConfigGetBoolDefault("SupportsVideoWindow", 1) != 0;
  v->viewer = nullptr;
  wce::CoInitializeEx(nullptr, wce::COINIT_MULTITHREADED);
  return 0;
}

// The player and the viewer both go before CoUninitialize, so that nothing they hold from COM
// outlives it.
void HostVideoTerminate() {
  if (PlaybackState().current != nullptr) StopAndReleaseCurrent();
  ViewerDrop();
  wce::CoUninitialize();
}

void HostVideoPoll() { MediaPoll(); }

int HostVideoPlayFile(const char* hostPath, int playCount, int x, int y, int width, int height, int container) {
  if (container == kContainerJpeg) return ShowStill(hostPath, nullptr, 0, x, y, width, height);
  PlaybackState().videoState = kMediaStopped;
  // Unlike a still, a movie replaces the current player even when that one plays audio.
  if (PlaybackState().current != nullptr && PlaybackReplaceCurrent(true)) return 0;
  int status;
  MediaPlayer* p = VideoPlayerGet(hostPath, playCount, x, y, width, height, &status);
  if (status != kMediaOk) return PlaybackStartFailed(kMediaKindVideo, kErrGraph);
  int r = MediaPlayerPlay(p);
  if (r != kMediaOk) return PlaybackStartFailed(kMediaKindVideo, r == kMediaCannotRender ? kErrCannotRender : kErrGraph);
  PlaybackConfirmPlaying(p);
  // The started event is sent only after the player is confirmed as playing; each failure above
  // returns without it.
  MediaSendUnlessBusy(kMediaKindVideo, kMediaEventStarted);
  return 0;
}

// Only JPEG data can be shown from memory; a movie has to come from a file.
int HostVideoPlayBuffer(const void* buffer, int size, int, int x, int y, int width, int height, int container) {
  if (container != kContainerJpeg) return PlaybackFail(kMediaKindVideo, kErrFromMemory);
  return ShowStill(nullptr, buffer, size, x, y, width, height);
}

int HostVideoPause() { return PlaybackPauseOrResume(kMediaKindVideo, true); }

int HostVideoResume() { return PlaybackPauseOrResume(kMediaKindVideo, false); }

void HostVideoStop() { PlaybackStop(kMediaKindVideo); }

int HostVideoIsPlaying() { return PlaybackState().videoState == kMediaPlaying; }

// The range check guards the table index. A codec whose key is not set in the configuration counts
// as supported, since the default is 1.
int HostVideoIsCodecSupported(int codec) {
  if (codec < 1 || codec > 10) return 0;
  return ConfigGetBoolDefault(kVideoCodecKeys[codec - 1], 1) != 0;
}

int HostVideoGetInt(int property) { return PlaybackGetInt(kMediaKindVideo, property); }

int HostVideoSetInt(int property, int) {
  if (property == kPropVolume) return PlaybackSetVolume(kMediaKindVideo);
  return PlaybackFail(kMediaKindVideo, kErrBadProperty);
}
