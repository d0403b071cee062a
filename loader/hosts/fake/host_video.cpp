// Fake video roles: by default no player, answering as the Linux hosts do (nothing plays, the
// play calls fail with (Video, 7, 1)); a test names the codecs a player shows
// (host_fake_control.h), whose plays then succeed. Plays and stops are recorded.
#include "host/host_video.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "video_without_player.h"

namespace n7q_test {
uint32_t video_codecs = 0;
std::vector<VideoPlayCall> video_plays;
int video_stops = 0;
}  // namespace n7q_test

namespace {

int Shows(int codec) { return codec > 0 && codec < 32 && (n7q_test::video_codecs >> codec & 1) != 0; }

int Play(const char* hostPath, int playCount, int x, int y, int width, int height, int container) {
  n7q_test::video_plays.push_back({hostPath ? hostPath : "", playCount, x, y, width, height, container});
  if (Shows(container)) return 0;
  SetError(kErrVideo, 7, kErrorLevelRejected);
  return 1;
}

}  // namespace

int HostVideoInit() { return 0; }

void HostVideoTerminate() {}

void HostVideoPoll() {}

int HostVideoPlayFile(const char* hostPath, int playCount, int x, int y, int width, int height, int container) {
  return Play(hostPath, playCount, x, y, width, height, container);
}

int HostVideoPlayBuffer(const void*, int, int playCount, int x, int y, int width, int height, int container) {
  return Play(nullptr, playCount, x, y, width, height, container);
}

int HostVideoPause() { return VideoWithoutPlayerPauseOrResume(); }

int HostVideoResume() { return VideoWithoutPlayerPauseOrResume(); }

void HostVideoStop() { n7q_test::video_stops++; }

int HostVideoIsPlaying() { return 0; }

int HostVideoIsCodecSupported(int codec) { return Shows(codec); }

int HostVideoGetInt(int property) { return VideoWithoutPlayerGetInt(property); }

int HostVideoSetInt(int property, int) { return VideoWithoutPlayerSetInt(property); }
