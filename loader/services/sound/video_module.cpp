// Video module: a video file or buffer, or a JPEG image, in a rectangle of the screen through
// the host's player, one at a time. The module identifies the content itself (SWF and JPEG by
// their first bytes, MP4 and 3GP by their atoms) before the host sees it.
#include "callback/callback_registry.h"
#include "config/config.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "host/host_audio.h"
#include "host/host_video.h"
#include "module_state.h"
#include "module_table.h"
#include "sound/media_call.h"
#include "sound/media_modules.h"
#include "surface/surface_module.h"

namespace {

struct VideoState {
  int32_t effectiveVolume;  // volume x scale / 100, what the host applies
  int32_t volumeScale;      // VideoVolumeScale, percent
  int32_t volume;           // as last set, 0-256
  int32_t defaultVolume;    // VideoVolumeDefault
  uint8_t cleared;
};

VideoState video_state;

// The play calls of both modules share one busy byte. It lives outside either module's
// block, so that it exists while only one of them runs.
uint8_t media_busy;

int Started() { return ModuleIsStarted(kModVideo); }

int Refuse(int32_t code, int result) { return MediaRefuse(kErrVideo, code, result); }

// Probes the content behind an open handle and closes it; 1 recognised.
int ProbeAndClose(uint32_t handle, int32_t* container, int32_t* video, int32_t* audio) {
  InternalCallScope internal;
  int recognised = VideoProbe(handle, container, video, audio);
  n7qFileClose(handle);
  return recognised;
}

struct Rectangle {
  int x, y, width, height;
};

// Entirely outside the application surface.
bool OffScreen(const Rectangle& r) {
  return r.x > n7qSurfaceGetInt(kPropAppWidth) || r.y > n7qSurfaceGetInt(kPropAppHeight) || r.x + r.width < 0 ||
         r.y + r.height < 0;
}

// The steps both play calls share. open checks the arguments and opens the content: -1 with
// *handle set to go on, else the call's result. start hands the content to the host. The busy
// byte and the media-call flag are cleared on every way out.
template <typename Open, typename Start>
int PlayGuarded(Open open, Start start) {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  if (media_busy) return Refuse(kMediaErrBusy, 1);
  media_busy = 1;
  int result;
  {
    MediaCallScope call;
    result = [&] {
      uint32_t handle = 0;
      int failed = open(&handle);
      if (failed >= 0) return failed;
      int32_t container, video, audio;
      if (!ProbeAndClose(handle, &container, &video, &audio)) return Refuse(kMediaErrUnsupported, 1);
      if (!VideoCanPlay(container, video, audio)) return 1;
      if (container != kVideoCodecJpeg) HostAudioStop();
      HostVideoStop();
      return start(container);
    }();
  }
  media_busy = 0;
  return result;
}

}  // namespace

uint8_t* MediaBusyByte() { return &media_busy; }

int VideoInit() {
  ModuleStateSet(kStateBlockVideo, &video_state, sizeof(video_state));
  int volume = ConfigGetIntDefault("VideoVolumeDefault", kMediaUnityVolume);
  video_state.defaultVolume = video_state.volume = volume;
  video_state.volumeScale = ConfigGetIntDefault("VideoVolumeScale", kMediaFullScale);
  video_state.effectiveVolume = MediaEffectiveVolume(video_state.volumeScale, volume);
  video_state.cleared = 0;
  return HostVideoInit();
}

void VideoTerminate() {
  HostVideoTerminate();
  ModuleStateClear(kStateBlockVideo, &video_state, sizeof(video_state));
}

void VideoPoll(int64_t) { HostVideoPoll(); }

void VideoPostStopped() {
  CallbackEvent record;
  CallbackEventInit(&record, static_cast<int32_t>(kErrVideo), kVideoEventStopped);
  ThreadRuntimeState* state = ThreadRuntimeStateGet();
  if (state && state->mediaCallFlag) {
    CallbackDispatchRecord(&record, nullptr);
  } else {
    CallbackPostRecord(&record, 0);
  }
}

int VideoEffectiveVolume() { return video_state.effectiveVolume; }

int VideoCanPlay(int32_t container, int32_t video, int32_t audio) {
  if (!Started()) return Refuse(kMediaErrNotStarted, 0);
  if (HostVideoIsCodecSupported(container) && HostVideoIsCodecSupported(video) &&
      (audio == kVideoCodecUnknown || n7qVideoIsCodecSupported(audio)))
    return 1;
  return Refuse(kMediaErrUnsupported, 0);
}

N7Q_APPCALL int n7qVideoGetInt(int property) {
  if (property == kVideoPropAvailable) return Started() ? 1 : 0;
  if (!Started()) return Refuse(kMediaErrNotStarted, 0);
  switch (property) {
    case kMediaPropVolume:
      return video_state.volume;
    case kMediaPropDefaultVolume:
      return video_state.defaultVolume;
    // The host player's own properties.
    case kMediaPropPlaying:
    case 2:
      return HostVideoGetInt(property);
    default:
      return Refuse(kMediaErrBadArgument, -1);
  }
}

N7Q_APPCALL int n7qVideoSetInt(int property, int value) {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  if (property != kMediaPropVolume) return Refuse(kMediaErrBadArgument, 1);
  video_state.volume = MediaClampVolume(value);
  video_state.effectiveVolume = MediaEffectiveVolume(video_state.volumeScale, video_state.volume);
  return HostVideoSetInt(kMediaPropVolume, video_state.volume);
}

N7Q_APPCALL int n7qVideoIsCodecSupported(int codec) {
  if (!Started()) return Refuse(kMediaErrNotStarted, 0);
  return HostVideoIsCodecSupported(codec);
}

N7Q_APPCALL int n7qVideoIsPlaying() {
  if (!Started()) return 0;
  MediaCallScope call;
  return HostVideoIsPlaying();
}

N7Q_APPCALL int n7qVideoPause() {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  MediaCallScope call;
  return HostVideoPause();
}

N7Q_APPCALL int n7qVideoResume() {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  MediaCallScope call;
  return HostVideoResume();
}

N7Q_APPCALL void n7qVideoStop() {
  if (!Started()) return;
  MediaCallScope call;
  HostVideoStop();
}

N7Q_APPCALL int n7qVideoPlay(const char* name, int playCount, int x, int y, int width, int height) {
  const Rectangle r = {x, y, width, height};
  char hostPath[kFileHostPathSize];
  auto open = [&](uint32_t* handle) {
    if (!name) return Refuse(kMediaErrBadArgument, 1);
    if (FileResolveHostPath(hostPath, name, kOpenModeR, sizeof(hostPath), kErrVideo) != 0) return 1;
    if (OffScreen(r)) {
      VideoPostStopped();
      return 0;
    }
    {
      InternalCallScope internal;
      *handle = n7qFileOpen(name, "rbU");
    }
    if (!*handle) return Refuse(kMediaErrOpenFailed, 1);
    return -1;
  };
  auto start = [&](int32_t container) {
    return HostVideoPlayFile(hostPath, playCount, x, y, width, height, container);
  };
  return PlayGuarded(open, start);
}

N7Q_APPCALL int n7qVideoPlayFromBuffer(const void* buffer, int size, int playCount, int x, int y, int width,
                                       int height) {
  const Rectangle r = {x, y, width, height};
  auto open = [&](uint32_t* handle) {
    if (!buffer || size == 0) return Refuse(kMediaErrBadArgument, 1);
    if (OffScreen(r)) {
      VideoPostStopped();
      return 0;
    }
    {
      InternalCallScope internal;
      *handle = n7qFileOpenFromMemory(buffer, size);
    }
    if (!*handle) return Refuse(kMediaErrOpenFailed, 1);
    return -1;
  };
  auto start = [&](int32_t container) {
    return HostVideoPlayBuffer(buffer, size, playCount, x, y, width, height, container);
  };
  return PlayGuarded(open, start);
}
