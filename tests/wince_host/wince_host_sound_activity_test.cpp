// The sound output through the main window's moves to the background and back, on the
// layer's running clock: a running output closes and its capture goes on with the tone after
// the return; an output already stopped stays stopped. Everything the moves reach is real.
#include <gtest/gtest.h>

#include <vector>

#include "running_window.h"
#include "sound_fill_spy.h"
#include "window/wince_activity.h"
#include "media/wince_sound.h"

using namespace wce;

namespace {

class SoundActivityTest : public RunningWindowTest {
 protected:
  void SetUp() override {
    RunningWindowTest::SetUp();
    WinceClockRun();  // the output's open and close wait on the clock
    fill_spy.Take();
    fill_spy.value = 8000;
    fill_spy.period = 50;
    record_ = SpyRecord();
  }
  void TearDown() override {
    HostSoundTerminate();
    RunningWindowTest::TearDown();
  }
  SoundFillRecord record_;
};

TEST_F(SoundActivityTest, ARunningOutputClosesInTheBackgroundAndPlaysOnAfterTheReturn) {
  ASSERT_EQ(1, HostSoundSetStereo(&record_, 0));
  ASSERT_TRUE(WaitUntil("half a second played", [] { return WinceWavePlayedFrames() >= 11025; }));
  ASSERT_EQ(0, ActivityBackground());
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
  EXPECT_FALSE(WinceWaveFormat(nullptr));
  EXPECT_EQ(0, WinceActivityStateGet()->soundWasStopped);
  size_t first = WinceWaveCaptured(nullptr, 0) / 2;

  ASSERT_EQ(0, ActivityForeground());
  EXPECT_EQ(kSoundOutputRunning, SoundOutputState());
  ASSERT_TRUE(WaitUntil("another half second played", [&] { return WinceWavePlayedFrames() >= first + 11025; }));
  HostSoundClose();
  std::vector<int16_t> capture(WinceWaveCaptured(nullptr, 0) / 2);
  WinceWaveCaptured(capture.data(), capture.size() * 2);
  EXPECT_NEAR(441.0, ToneFrequency(capture, 0, first), 15.0);
  EXPECT_NEAR(441.0, ToneFrequency(capture, first, capture.size()), 15.0);
}

TEST_F(SoundActivityTest, AnOutputAlreadyStoppedStaysStoppedAfterTheReturn) {
  ASSERT_EQ(1, HostSoundSetStereo(&record_, 0));
  HostSoundClose();  // as master volume 0 does
  int opens = WinceCallsOf("waveOutOpen");
  ASSERT_EQ(0, ActivityBackground());
  EXPECT_EQ(1, WinceActivityStateGet()->soundWasStopped);
  ASSERT_EQ(0, ActivityForeground());
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
  EXPECT_FALSE(WinceWaveFormat(nullptr));
  EXPECT_EQ(opens, WinceCallsOf("waveOutOpen"));
}

}  // namespace
