// Video roles of loader_linux: no video player, so the Video module answers "not available".
// (The fake host has its own, with a player a test may name.)
#include "host/host_video.h"

#include "host/host_upcalls.h"
#include "video_without_player.h"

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

int HostVideoPause() { return VideoWithoutPlayerPauseOrResume(); }

int HostVideoResume() { return VideoWithoutPlayerPauseOrResume(); }

void HostVideoStop() {}

int HostVideoIsPlaying() { return 0; }

int HostVideoIsCodecSupported(int) { return 0; }

int HostVideoGetInt(int property) { return VideoWithoutPlayerGetInt(property); }

int HostVideoSetInt(int property, int) { return VideoWithoutPlayerSetInt(property); }
