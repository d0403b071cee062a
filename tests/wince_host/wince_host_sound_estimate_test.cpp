// The sound output without the device's play position (SupportPlayPosition 0): the refill
// estimates it from the ticks since the device reported open, 12000 samples ahead, and that
// lead stays for the rest of the process, so this test has a process of its own. The layer's
// clock is held and driven; the settings are a real configuration.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "config/config.h"
#include "host_fixture.h"
#include "sound_fill_spy.h"
#include "media/wince_sound.h"

using namespace wce;

namespace {

// The device's play position is read or not as the configuration says.
void SupportPlayPosition(const char* value) {
  ASSERT_EQ(ConfigSet(N7Q_CONFIG_MAIN_SECTION, "SupportPlayPosition", value, 1), 0);
}

}  // namespace

namespace {

// Runs step on a thread of its own and moves the held clock 10 ms at a time while it waits
// in a timed wait besides the open device's driver thread.
template <typename Step>
void Driven(Step step) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    step();
    done = true;
  });
  bool ended = WaitUntil("the step to end", [&] {
    int others = WinceWaveFormat(nullptr) ? 2 : 1;
    if (WinceClockWaiters() >= others) WinceClockAdvance(10);
    return done.load();
  });
  if (!ended) abort();  // the step's thread still runs on this frame: nothing can go on
  t.join();
}

class WinceHostSoundEstimateTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    ASSERT_EQ(ConfigInit(), 0);
    SupportPlayPosition("0");
  }
  void TearDown() override {
    WinceClockRun();
    HostSoundTerminate();
    ConfigTerminate();
    WinceHostTest::TearDown();
  }
};

TEST_F(WinceHostSoundEstimateTest, TheEstimateLeadsBy12000AndKeepsThatLeadAfterAReopen) {
  const SoundRing* s = SoundRingGet();
  SoundFillRecord record = SpyRecord();
  WinceClockHold();
  int opened = 0;
  Driven([&] { opened = HostSoundSetStereo(&record, 0); });
  ASSERT_EQ(1, opened);
  EXPECT_EQ(0, s->playPosition);
  EXPECT_EQ(kSoundLeadWithEstimate, s->lead);
  // The first refill comes right after the open's 100 ms settle: 2205 + 256 + 12000. The clock
  // moves on only once the refill thread waits again (a move before its wait began would
  // leave it waiting for a time that never comes).
  ASSERT_TRUE(WaitUntil("a fill and both threads in timed waits", [] { return fill_spy.Count() >= 1 && WinceClockWaiters() == 2; }));
  EXPECT_EQ((std::vector<FillPiece>{{0, 14461}}), fill_spy.Take());
  EXPECT_EQ(0, WinceCallsOf("waveOutGetPosition"));

  // 2 s a refill for 200 s: past the 194.8 s where a 32-bit estimate would wrap, every
  // refill still continues where the last one ended.
  uint32_t written = s->written;
  for (int i = 0; i < 100; ++i) {
    WinceClockAdvance(2000);
    ASSERT_TRUE(WaitUntil("a fill and both threads in timed waits", [] { return fill_spy.Count() >= 1 && WinceClockWaiters() == 2; })) << i;
    std::vector<FillPiece> pieces = fill_spy.Take();
    ASSERT_FALSE(pieces.empty()) << i;
    EXPECT_EQ(written % kSoundRingSamples, pieces[0].index) << i;
    uint64_t total = 0;
    for (const FillPiece& p : pieces) total += static_cast<uint64_t>(p.count);
    uint64_t elapsed = GetTickCount() - s->openTick.load();
    uint32_t expected = static_cast<uint32_t>(elapsed * 22050 / 1000) + 256 + 12000;
    ASSERT_EQ(expected, s->written) << i;
    EXPECT_EQ(uint64_t{s->written - written}, total) << i;
    written = s->written;
  }

  Driven([] { HostSoundClose(); });
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
  // The device's position is read again, but the lead stays.
  SupportPlayPosition("1");
  WinceWaveManual(true);
  fill_spy.Take();
  int reopened = 0;
  Driven([&] { reopened = HostSoundReopen(); });
  ASSERT_EQ(1, reopened);
  EXPECT_EQ(1, s->playPosition);
  EXPECT_EQ(kSoundLeadWithEstimate, s->lead);
  ASSERT_TRUE(WaitUntil("the first fill", [] { return fill_spy.Count() >= 1; }));
  EXPECT_EQ((std::vector<FillPiece>{{0, 12256}}), fill_spy.Take());
  Driven([] { HostSoundTerminate(); });
  EXPECT_EQ(nullptr, s->thread);
}

}  // namespace
