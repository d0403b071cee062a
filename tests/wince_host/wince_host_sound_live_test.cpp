// The sound output on the layer's running clock: a 441 Hz square tone from the fill function
// reaches the wave device's capture at its frequency, and after a close and a reopen (what
// the moves to the background and back do) the capture goes on with it.
#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"
#include "sound_fill_spy.h"
#include "media/wince_sound.h"

using namespace wce;

namespace {

class WinceHostSoundLiveTest : public WinceHostTest {
 protected:
  void TearDown() override {
    HostSoundTerminate();
    WinceHostTest::TearDown();
  }
};

TEST_F(WinceHostSoundLiveTest, TheToneIsPlayedAndGoesOnAfterACloseAndAReopen) {
  fill_spy.value = 8000;
  fill_spy.period = 50;
  SoundFillRecord record = SpyRecord();
  ASSERT_EQ(1, HostSoundSetStereo(&record, 0));
  ASSERT_TRUE(WaitUntil("half a second played", [] { return WinceWavePlayedFrames() >= 11025; }));
  HostSoundClose();
  size_t first = WinceWaveCaptured(nullptr, 0) / 2;
  EXPECT_FALSE(WinceWaveFormat(nullptr));

  ASSERT_EQ(1, HostSoundReopen());
  ASSERT_TRUE(WaitUntil("another half second played", [&] { return WinceWavePlayedFrames() >= first + 11025; }));
  HostSoundClose();
  std::vector<int16_t> capture(WinceWaveCaptured(nullptr, 0) / 2);
  WinceWaveCaptured(capture.data(), capture.size() * 2);
  ASSERT_GE(capture.size(), first + 11025);
  // Each part opens with the ring's zeros (the device plays before the first refill).
  EXPECT_EQ(0, capture[0]);
  EXPECT_EQ(0, capture[first]);
  double before = ToneFrequency(capture, 0, first);
  double after = ToneFrequency(capture, first, capture.size());
  EXPECT_NEAR(441.0, before, 15.0);
  EXPECT_NEAR(441.0, after, 15.0);
}

}  // namespace
