// Media roles of loader_wince until its player lands: nothing plays, so the Audio and Video
// modules stay off.
#include "host/host_media.h"
#include "wince_services.h"
#include "wince_least.h"

int HostAudioInit() { return 1; }
void HostAudioTerminate() {}
// One media poll serves both kinds.
void HostAudioPoll() { MediaPoll(); }
int HostAudioPlayFile(const char*, int, int) { return 1; }
int HostAudioPlayBuffer(const void*, int, int, int) { return 1; }
int HostAudioPause() { return 1; }
int HostAudioResume() { return 1; }
void HostAudioStop() {}
int HostAudioIsCodecSupported(int) { return 0; }
int HostAudioGetInt(int) { return WinceRefuse(kErrAudio); }
int HostAudioSetInt(int, int) {
  WinceRefuse(kErrAudio);
  return 1;
}

int HostVideoInit() { return 1; }
void HostVideoTerminate() {}
void HostVideoPoll() { MediaPoll(); }
int HostVideoPlayFile(const char*, int, int, int, int, int, int) { return 1; }
int HostVideoPlayBuffer(const void*, int, int, int, int, int, int, int) { return 1; }
int HostVideoPause() { return 1; }
int HostVideoResume() { return 1; }
void HostVideoStop() {}
int HostVideoIsPlaying() { return 0; }
int HostVideoIsCodecSupported(int) { return 0; }
int HostVideoGetInt(int) { return WinceRefuse(kErrVideo); }
int HostVideoSetInt(int, int) {
  WinceRefuse(kErrVideo);
  return 1;
}
