// Media roles of the Linux hosts (the real one and the test one): no compressed audio or video
// player, so the Audio and Video modules answer "not available".
#include "host/host_media.h"
#include "host/host_upcalls.h"

// Fixed answers for audio and video playback with no state behind them: start-up succeeds, polling
// and stopping do nothing, and play requests fail with 1. No call depends on an earlier one.
int HostAudioInit() { return 0; }
void HostAudioTerminate() {}
void HostAudioPoll() {}
int HostAudioPlayFile(const char*, int, int) {
  SetError(kErrAudio, 7, kErrorLevelRejected);
  return 1;
}
// Fails without calling SetError, unlike HostAudioPlayFile, so the caller learns of it from the 1
// alone.
int HostAudioPlayBuffer(const void*, int, int, int) { return 1; }
int HostAudioPause() { return 0; }
int HostAudioResume() { return 0; }
void HostAudioStop() {}
int HostAudioIsCodecSupported(int) { return 0; }
int HostAudioGetInt(int property) {
  if (property == 1 || property == 2 || property == 4) return 0;
  if (property == 5) return 1;
  SetError(kErrAudio, 1, kErrorLevelRejected);
  return -1;
}
int HostAudioSetInt(int property, int value) {
  // Property 4 takes only the 0 that HostAudioGetInt reports for it: (4, 0) gives 0, (4, 1)
  // records error 1 and gives 1.
  if (property == 0 || (property == 4 && value == 0)) return 0;
  SetError(kErrAudio, 1, kErrorLevelRejected);
  return 1;
}

int HostVideoInit() { return 0; }
void HostVideoTerminate() {}
void HostVideoPoll() {}
int HostVideoPlayFile(const char*, int, int, int, int, int, int) {
  SetError(kErrVideo, 7, kErrorLevelRejected);
  return 1;
}
int HostVideoPlayBuffer(const void*, int, int, int, int, int, int, int) {
  SetError(kErrVideo, 7, kErrorLevelRejected);
  return 1;
}
// Unlike HostAudioPause, which reports success, this is an error, as no video can be playing.
int HostVideoPause() {
  SetError(kErrVideo, 6, kErrorLevelRejected);
  return 1;
}
int HostVideoResume() {
  SetError(kErrVideo, 6, kErrorLevelRejected);
  return 1;
}
void HostVideoStop() {}
int HostVideoIsPlaying() { return 0; }
int HostVideoIsCodecSupported(int) { return 0; }
int HostVideoGetInt(int property) {
  if (property == 1 || property == 2) return 0;
  if (property == 5) return 1;
  // Property 4, readable for audio, ends here too.
  SetError(kErrVideo, 1, kErrorLevelRejected);
  return -1;
}
int HostVideoSetInt(int property, int) {
  // The value is ignored.
  if (property == 0) return 0;
  SetError(kErrVideo, 1, kErrorLevelRejected);
  return 1;
}
