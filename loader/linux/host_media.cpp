// Media roles: this host plays no compressed audio or video.
#include "host/host_media.h"

int HostAudioInit() { return 0; }
void HostAudioTerminate() {}
void HostAudioPoll() {}
// Both play calls report failure without touching their arguments.
int HostAudioPlayFile(const char*, int, int) { return 1; }
int HostAudioPlayBuffer(const void*, int, int, int) { return 1; }
int HostAudioPause() { return 0; }
int HostAudioResume() { return 0; }
void HostAudioStop() {}
int HostAudioIsCodecSupported(int) { return 0; }
// Property 0 can be set but not read: it falls through to -1, as unknown numbers do.
int HostAudioGetInt(int property) {
  if (property == 1 || property == 2 || property == 4) return 0;
  return property == 5 ? 1 : -1;
}
// Property 4 reads as 0, so 0 is the one value it accepts: (4, 0) returns 0, (4, 1) returns 1.
int HostAudioSetInt(int property, int value) {
  return property == 0 || (property == 4 && value == 0) ? 0 : 1;
}

int HostVideoInit() { return 0; }
void HostVideoTerminate() {}
void HostVideoPoll() {}
int HostVideoPlayFile(const char*, int, int, int, int, int, int) { return 1; }
int HostVideoPlayBuffer(const void*, int, int, int, int, int, int, int) { return 1; }
// Unlike the audio pair, which reports success, these fail because no playback can exist here.
int HostVideoPause() { return 1; }
int HostVideoResume() { return 1; }
void HostVideoStop() {}
int HostVideoIsPlaying() { return 0; }
int HostVideoIsCodecSupported(int) { return 0; }
// Property 4, known to the audio side, gives -1 here.
int HostVideoGetInt(int property) {
  if (property == 1 || property == 2) return 0;
  return property == 5 ? 1 : -1;
}
int HostVideoSetInt(int property, int) { return property == 0 ? 0 : 1; }
