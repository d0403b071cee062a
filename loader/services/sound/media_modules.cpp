// Media modules: their rows run; their services arrive later.
#include "sound/media_modules.h"

#include "host/host_sound.h"
#include "host/host_upcalls.h"

int SoundInit() { return 0; }
void SoundTerminate() {}
void SoundOutputClose() {}
int AudioInit() { return 0; }
void AudioTerminate() {}
int VideoInit() { return 0; }
void VideoTerminate() {}
int n7qSoundRecordStop() { return 0; }

// Until the players exist their volumes are kept here, so the volume keys already work.
namespace {
int volumes[3] = {256, 256, 256};
int GetVolume(int which, int property) { return property == 0 ? volumes[which] : -1; }
int SetVolume(int which, int property, int value) {
  if (property != 0 || value < 0 || value > 256) return 1;
  volumes[which] = value;
  return 0;
}
}  // namespace

N7Q_APPCALL int n7qSoundGetInt(int property) { return GetVolume(0, property); }
N7Q_APPCALL int n7qSoundSetInt(int property, int value) { return SetVolume(0, property, value); }
N7Q_APPCALL int n7qAudioGetInt(int property) { return GetVolume(1, property); }
N7Q_APPCALL int n7qAudioSetInt(int property, int value) { return SetVolume(1, property, value); }
N7Q_APPCALL int n7qVideoGetInt(int property) { return GetVolume(2, property); }
N7Q_APPCALL int n7qVideoSetInt(int property, int value) { return SetVolume(2, property, value); }

// Per-step polls. The output's own per-step work is the host's; nothing is recorded or
// played yet, so there is nothing else to poll.
void SoundPump(int64_t now) { HostSoundPump(now); }
void VideoPoll(int64_t) {}
void SoundRecordPoll() {}
