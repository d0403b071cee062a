// Audio and Video modules: the host's players answer their requests; the volumes are kept
// here, so the volume keys work whatever the host plays.
#include "sound/media_modules.h"

#include "host/host_media.h"

int AudioInit() { return HostAudioInit(); }
void AudioTerminate() { HostAudioTerminate(); }
int VideoInit() { return HostVideoInit(); }
void VideoTerminate() { HostVideoTerminate(); }

namespace {
enum Player { kPlayerAudio, kPlayerVideo };
int volumes[2] = {256, 256};
int (*const host_get[2])(int) = {HostAudioGetInt, HostVideoGetInt};
int (*const host_set[2])(int, int) = {HostAudioSetInt, HostVideoSetInt};

int GetInt(int which, int property) {
  return property == 0 ? volumes[which] : host_get[which](property);
}
int SetInt(int which, int property, int value) {
  if (property != 0) return host_set[which](property, value);
  if (value < 0 || value > 256) return 1;
  volumes[which] = value;
  return host_set[which](0, value);
}
}  // namespace

N7Q_APPCALL int n7qAudioGetInt(int property) { return GetInt(kPlayerAudio, property); }
N7Q_APPCALL int n7qAudioSetInt(int property, int value) { return SetInt(kPlayerAudio, property, value); }
N7Q_APPCALL int n7qVideoGetInt(int property) { return GetInt(kPlayerVideo, property); }
N7Q_APPCALL int n7qVideoSetInt(int property, int value) { return SetInt(kPlayerVideo, property, value); }

// Per-step poll of HostPollEvents: video playback is the host's.
void VideoPoll(int64_t) { HostVideoPoll(); }
