// Audio roles of the Linux hosts (the real one and the test one): no compressed audio
// player, so the Audio module answers "not available".
#include "host/host_audio.h"

#include "host/host_upcalls.h"

int HostAudioInit() { return 0; }

void HostAudioTerminate() {}

void HostAudioPoll() {}

int HostAudioPlayFile(const char*, int, int) {
  SetError(kErrAudio, 7, kErrorLevelRejected);
  return 1;
}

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
  if (property == 0 || (property == 4 && value == 0)) return 0;
  SetError(kErrAudio, 1, kErrorLevelRejected);
  return 1;
}
