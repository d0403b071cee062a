// The compressed-audio and video roles of the Linux hosts: no player, fixed answers, so the
// Audio and Video modules read "not available".
#include <gtest/gtest.h>

#include <functional>

#include "error_state.h"
#include "host/host_audio.h"
#include "host/host_video.h"
#include "memory/memory.h"
#include "module_table.h"
#include "core_modules_fixture.h"

namespace {

using MediaRolesTest = n7q_test::CoreModulesTest;

// One expected answer: a host call, its return value and the error it leaves behind. Check plays a
// row; the two tests below supply the tables.
struct Row {
  const char* what;
  // Stored as a callable so the host function runs inside Check, after the old error has been
  // dropped, and not while the table is built.
  std::function<int()> call;
  int result;
  // Used both as the argument of GetError and as the index into the thread's errorSlots.
  uint32_t device;
  int code, level;  // code 0: no error left
};

void Check(const Row& r) {
  SCOPED_TRACE(r.what);
  // Drops an error left by an earlier call, which a row expecting code 0 would otherwise report as
  // its own.
  GetError(r.device);
  EXPECT_EQ(r.result, r.call());
  // Read before GetError below, because fetching the code also clears the error.
  int level = ThreadRuntimeStateGet()->errorSlots[r.device].level;
  EXPECT_EQ(r.code, GetError(r.device));
  // With code 0 the row's level is only filler, so it is not compared.
  if (r.code) {
    EXPECT_EQ(r.level, level);
  }
}

TEST_F(MediaRolesTest, AudioAnswers) {
  // A result of 1 does not imply an error: "play buffer" returns 1 and leaves none, while "play
  // file" returns 1 with code 7, level 1.
  const Row rows[] = {
      {"init", [] { return HostAudioInit(); }, 0, kErrAudio, 0, 0},
      {"pause", [] { return HostAudioPause(); }, 0, kErrAudio, 0, 0},
      {"resume", [] { return HostAudioResume(); }, 0, kErrAudio, 0, 0},
      {"play buffer", [] { return HostAudioPlayBuffer("x", 1, 1, 0); }, 1, kErrAudio, 0, 0},
      {"play file", [] { return HostAudioPlayFile("/a.mp3", 1, 0); }, 1, kErrAudio, 7, 1},
      {"codec", [] { return HostAudioIsCodecSupported(1); }, 0, kErrAudio, 0, 0},
      {"set 0", [] { return HostAudioSetInt(0, 99); }, 0, kErrAudio, 0, 0},
      {"set 4 to 0", [] { return HostAudioSetInt(4, 0); }, 0, kErrAudio, 0, 0},
      {"set 4 to 1", [] { return HostAudioSetInt(4, 1); }, 1, kErrAudio, 1, 1},
      {"set 2", [] { return HostAudioSetInt(2, 0); }, 1, kErrAudio, 1, 1},
      {"get 1", [] { return HostAudioGetInt(1); }, 0, kErrAudio, 0, 0},
      {"get 2", [] { return HostAudioGetInt(2); }, 0, kErrAudio, 0, 0},
      {"get 4", [] { return HostAudioGetInt(4); }, 0, kErrAudio, 0, 0},
      {"get 5", [] { return HostAudioGetInt(5); }, 1, kErrAudio, 0, 0},
      {"get 3", [] { return HostAudioGetInt(3); }, -1, kErrAudio, 1, 1},
  };
  for (const Row& r : rows) Check(r);
}

TEST_F(MediaRolesTest, VideoAnswers) {
  // Unlike audio, pause and resume fail here, with code 6. "get 5" answers 1 cleanly, but "get 4"
  // gives -1 with code 1.
  const Row rows[] = {
      {"init", [] { return HostVideoInit(); }, 0, kErrVideo, 0, 0},
      {"playing", [] { return HostVideoIsPlaying(); }, 0, kErrVideo, 0, 0},
      {"codec", [] { return HostVideoIsCodecSupported(2); }, 0, kErrVideo, 0, 0},
      {"pause", [] { return HostVideoPause(); }, 1, kErrVideo, 6, 1},
      {"resume", [] { return HostVideoResume(); }, 1, kErrVideo, 6, 1},
      {"play buffer", [] { return HostVideoPlayBuffer("x", 1, 1, 0, 0, 8, 8, 0); }, 1, kErrVideo, 7, 1},
      {"play file", [] { return HostVideoPlayFile("/v.3gp", 1, 0, 0, 8, 8, 0); }, 1, kErrVideo, 7, 1},
      {"set 0", [] { return HostVideoSetInt(0, 5); }, 0, kErrVideo, 0, 0},
      {"set 1", [] { return HostVideoSetInt(1, 5); }, 1, kErrVideo, 1, 1},
      {"get 1", [] { return HostVideoGetInt(1); }, 0, kErrVideo, 0, 0},
      {"get 2", [] { return HostVideoGetInt(2); }, 0, kErrVideo, 0, 0},
      {"get 5", [] { return HostVideoGetInt(5); }, 1, kErrVideo, 0, 0},
      {"get 4", [] { return HostVideoGetInt(4); }, -1, kErrVideo, 1, 1},
  };
  for (const Row& r : rows) Check(r);
}

}  // namespace
