// Audio module: compressed audio from a file or a buffer through the host's player, one
// stream at a time. The module tells the format from the first bytes (or, for MP4 and 3GP
// files, from the container probe), checks the codec against the configuration and then the
// host, and leaves the decoding to the host.
#include "config/config.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "host/host_audio.h"
#include "host/host_upcalls.h"
#include "module_state.h"
#include "module_table.h"
#include "clib/strings.h"
#include "sound/media_call.h"
#include "sound/media_modules.h"

namespace {

struct AudioState {
  int32_t effectiveVolume;  // volume x scale / 100, what the host applies
  int32_t defaultVolume;    // AudioVolumeDefault
  int32_t volumeScale;      // AudioVolumeScale, percent
  int32_t volume;           // as last set, 0-256
  int32_t supportsAudio;    // the host's SupportsAudio, for a host that reads it
  uint8_t initialised;
};

AudioState audio_state;

// The SupportsAudio keys of codecs 1-8, in codec order.
const char* const kSupportKeys[] = {
    "SupportsAudioMIDI", "SupportsAudioMP3", "SupportsAudioAAC", "SupportsAudioAACPLUS",
    "SupportsAudioQCP",  "SupportsAudioPCM", "SupportsAudioSPF", "SupportsAudioAMR",
};
static_assert(sizeof(kSupportKeys) / sizeof(kSupportKeys[0]) == kAudioCodecLast, "one key per codec");

int Started() { return ModuleIsStarted(kModAudio); }

int Refuse(int32_t code, int result) { return MediaRefuse(kErrAudio, code, result); }

// The audio codec the container probe found in an MP4 or 3GP file.
int32_t AudioCodecOfTrack(int32_t track) {
  if (track == kVideoCodecAmr) return kAudioCodecAmr;
  if (track == kVideoCodecAacIn3gp || track == kVideoCodecAacInMp4) return kAudioCodecAac;
  return kAudioCodecUnknown;
}

// The codec of the content behind an open handle; the handle is left open.
int32_t DetectHandle(uint32_t handle) {
  // Zero-filled: a file shorter than the tests' reach reads as zeros, not as stale bytes.
  uint8_t first[kAudioDetectBytes] = {};
  n7qFileRead(first, 1, sizeof(first), handle);
  int32_t codec = AudioFormatDetect(first);
  if (codec != kAudioCodecUnknown) return codec;
  if (n7qFileSeek(handle, 0, 0) != 0) return kAudioCodecUnknown;
  int32_t container, video, audio;
  // An audio-only file has no video track: its audio track counts all the same, as long as
  // the walk itself went through.
  if (MediaProbeRun(handle, &container, &video, &audio) == kMediaProbeFailed) return kAudioCodecUnknown;
  return AudioCodecOfTrack(audio);
}

int32_t DetectAndClose(uint32_t handle) {
  InternalCallScope internal;
  int32_t codec = DetectHandle(handle);
  n7qFileClose(handle);
  return codec;
}

int PlayFile(const char* name, int playCount) {
  if (!name) return Refuse(kMediaErrBadArgument, 1);
  char hostPath[kFileHostPathSize];
  if (FileResolveHostPath(hostPath, name, kOpenModeR, sizeof(hostPath), kErrAudio) != 0) return 1;
  uint32_t handle;
  {
    InternalCallScope internal;
    handle = n7qFileOpen(name, "rb");
  }
  if (!handle) return Refuse(kMediaErrOpenFailed, 1);
  int32_t codec = DetectAndClose(handle);
  if (codec == kAudioCodecUnknown || !n7qAudioIsCodecSupported(codec)) return Refuse(kMediaErrUnsupported, 1);
  n7qVideoStop();
  return HostAudioPlayFile(hostPath, playCount, codec);
}

int PlayBuffer(const void* buffer, int size, int playCount) {
  if (!buffer || size < kAudioDetectBytes) return Refuse(kMediaErrBadArgument, 1);
  uint32_t handle;
  {
    InternalCallScope internal;
    handle = n7qFileOpenFromMemory(buffer, size);
  }
  if (!handle) return Refuse(kMediaErrOpenFailed, 1);
  int32_t codec = DetectAndClose(handle);
  if (codec == kAudioCodecUnknown || !n7qAudioIsCodecSupported(codec)) return Refuse(kMediaErrUnsupported, 1);
  return HostAudioPlayBuffer(buffer, size, playCount, codec);
}

// The steps both play calls share: the module and the busy byte, the media-call flag, the
// current playback stopped; the busy byte and the flag are cleared on every way out.
template <typename Play>
int PlayGuarded(Play play) {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  uint8_t* busy = MediaBusyByte();
  if (*busy) return Refuse(kMediaErrBusy, 1);
  *busy = 1;
  int result;
  {
    MediaCallScope call;
    HostAudioStop();
    result = play();
  }
  *busy = 0;
  return result;
}

}  // namespace

void AudioPoll(int64_t) { HostAudioPoll(); }

int AudioInit() {
  ModuleStateSet(kStateBlockAudio, &audio_state, sizeof(audio_state));
  int volume = ConfigGetIntDefault("AudioVolumeDefault", kMediaUnityVolume);
  audio_state.defaultVolume = audio_state.volume = volume;
  audio_state.volumeScale = ConfigGetIntDefault("AudioVolumeScale", kMediaFullScale);
  audio_state.effectiveVolume = MediaEffectiveVolume(audio_state.volumeScale, volume);
  audio_state.initialised = 1;
  return HostAudioInit();
}

void AudioTerminate() {
  HostAudioTerminate();
  ModuleStateClear(kStateBlockAudio, &audio_state, sizeof(audio_state));
}

int AudioEffectiveVolume() { return audio_state.effectiveVolume; }

void AudioHostSettingsSet(int supportsAudio, int appliedVolume) {
  audio_state.supportsAudio = supportsAudio;
  audio_state.effectiveVolume = appliedVolume;
}

int AudioSupportsAudio() { return audio_state.supportsAudio; }

N7Q_APPCALL int n7qAudioGetInt(int property) {
  if (property == kAudioPropAvailable) return Started() ? 1 : 0;
  if (!Started()) return Refuse(kMediaErrNotStarted, -1);
  switch (property) {
    case kMediaPropVolume:
      return audio_state.volume;
    case kMediaPropDefaultVolume:
      return audio_state.defaultVolume;
    case kAudioPropInitInverse:
      return audio_state.initialised ? 0 : 1;
    // The host player's own properties.
    case kMediaPropPlaying:
    case 2:
    case 4:
    case 5:
      return HostAudioGetInt(property);
    default:
      return Refuse(kMediaErrBadArgument, -1);
  }
}

N7Q_APPCALL int n7qAudioSetInt(int property, int value) {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  if (property != kMediaPropVolume) return HostAudioSetInt(property, value);
  audio_state.volume = MediaClampVolume(value);
  audio_state.effectiveVolume = MediaEffectiveVolume(audio_state.volumeScale, audio_state.volume);
  return HostAudioSetInt(kMediaPropVolume, audio_state.volume);
}

N7Q_APPCALL int n7qAudioIsCodecSupported(int codec) {
  if (!Started()) return 0;
  if (static_cast<uint32_t>(codec) > kAudioCodecLast) return Refuse(kMediaErrBadArgument, 0);
  int32_t value;
  if (codec != kAudioCodecUnknown && ConfigGetInt(kSupportKeys[codec - 1], &value) == 0) return value & 0xFF;
  return HostAudioIsCodecSupported(codec);
}

N7Q_APPCALL int n7qAudioIsPlaying() {
  if (!Started()) return Refuse(kMediaErrNotStarted, 0);
  return HostAudioGetInt(kMediaPropPlaying) == 1 ? 1 : 0;
}

N7Q_APPCALL int n7qAudioPause() {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  MediaCallScope call;
  return HostAudioPause();
}

N7Q_APPCALL int n7qAudioResume() {
  if (!Started()) return Refuse(kMediaErrNotStarted, 1);
  MediaCallScope call;
  return HostAudioResume();
}

N7Q_APPCALL void n7qAudioStop() {
  if (!Started()) {
    Refuse(kMediaErrNotStarted, 0);
    return;
  }
  MediaCallScope call;
  HostAudioStop();
}

N7Q_APPCALL int n7qAudioPlay(const char* name, int playCount) {
  return PlayGuarded([&] { return PlayFile(name, playCount); });
}

N7Q_APPCALL int n7qAudioPlayFromBuffer(const void* buffer, int size, int playCount) {
  return PlayGuarded([&] { return PlayBuffer(buffer, size, playCount); });
}
