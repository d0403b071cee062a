// Video roles of loader_linux: no video player, so the Video module answers "not available".
// (The fake host has its own, with a player a test may name.)
#include "host/host_video.h"

#include "host/host_upcalls.h"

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
  SetError(kErrVideo, 1, kErrorLevelRejected);
  return -1;
}

int HostVideoSetInt(int property, int) {
  if (property == 0) return 0;
  SetError(kErrVideo, 1, kErrorLevelRejected);
  return 1;
}
