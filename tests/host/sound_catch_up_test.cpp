// The Sound module's catch-up while no audio thread runs: what a pump mixes after 15 and
// 250 ms, draining alone while no channel plays, nothing while the module is off, and the
// application-thread form of the mix: callbacks through the call gate, which gives the
// application's lock back for the callback's time, no foreign mark.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/app_lock.h"
#include "bridge/stack_switch.h"
#include "callback/callback_registry.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/sound_control.h"
#include "sound/sound_module.h"
#include "timer/timer.h"

namespace {

std::vector<int> generated;       // frames asked of the generate callback, call by call
std::vector<int> stack_answers;   // StackSwitchNeeded inside it
// The callbacks entered through the call gate, in order: those that ran without the
// application's lock, which the test thread holds as an application's API call does.
std::vector<void*> gated;
int stops = 0;

void NoteGate(void* callback) {
  if (!AppLockHeldByCaller()) gated.push_back(callback);
}

N7Q_APPCALL int Generate(SoundGenerateInfo* info, void*) {
  NoteGate(reinterpret_cast<void*>(Generate));
  generated.push_back(info->frames);
  stack_answers.push_back(StackSwitchNeeded());
  for (int i = 0; i < info->frames; ++i) info->output[i] = 0;
  return info->frames;
}

N7Q_APPCALL void Stopped(SoundEndSampleInfo*, void*) {
  NoteGate(reinterpret_cast<void*>(Stopped));
  stops++;
}

}  // namespace

namespace {

const int16_t kData[64] = {};

class SoundCatchUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::ticks_ms = 1000;
    n7q_test::sound_rate = 22050;
    n7q_test::sound_grants_stereo = 0;
    n7q_test::sound_prepare_frames = 1024;
    generated.clear();
    stack_answers.clear();
    gated.clear();
    stops = 0;
    StackSwitchSetForeignMark(nullptr);
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModConfig | kModSound));
    ASSERT_NE(nullptr, SoundControlGet());
    // StackSwitch off: inside a callback, StackSwitchNeeded then says 2 only for a marked stack.
    StackSwitchConfigureValues(0, 0);
    // The application thread inside the loader: it holds the lock.
    AppLockSetEnabled(1);
    AppLockAcquire();
  }
  void TearDown() override {
    EXPECT_EQ(1, AppLockHeldByCaller()) << "the lock is taken again after each callback";
    AppLockRelease();
    AppLockSetEnabled(0);
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
  // Channel 0 generates; master volume 0 closes the output and notes the time.
  int64_t StartGenerating() {
    EXPECT_EQ(0, n7qSoundChannelRegister(0, 1, reinterpret_cast<void*>(Generate), nullptr));
    EXPECT_EQ(0, n7qSoundChannelRegister(0, 2, reinterpret_cast<void*>(Stopped), nullptr));
    EXPECT_EQ(0, n7qSoundChannelPlay(0, kData, 64, 0, 0));
    EXPECT_EQ(0, n7qSoundSetInt(0, 0));
    return TimerElapsedMs();
  }
  static std::vector<int> Pieces(int full, int last) {
    std::vector<int> v(static_cast<size_t>(full), 128);
    if (last) v.push_back(last);
    return v;
  }
};

TEST_F(SoundCatchUpTest, APumpMixesTheTimeSinceTheLastOneInPiecesOf128) {
  int64_t t0 = StartGenerating();
  SoundCatchUp(t0 + 15);
  EXPECT_TRUE(generated.empty());
  EXPECT_FALSE(SoundRingEmpty(&SoundControlGet()->ring));  // not even drained

  SoundCatchUp(t0 + 250);  // capped at 100 ms: 2205 samples
  EXPECT_EQ(Pieces(17, 29), generated);
  EXPECT_TRUE(SoundRingEmpty(&SoundControlGet()->ring));
  generated.clear();
  SoundCatchUp(t0 + 265);  // 15 ms after the last one
  EXPECT_TRUE(generated.empty());
  SoundCatchUp(t0 + 290);  // 40 ms: 882 samples
  EXPECT_EQ(Pieces(6, 114), generated);
}

TEST_F(SoundCatchUpTest, ItsCallbacksEnterTheApplicationThroughTheCallGate) {
  int64_t t0 = StartGenerating();
  SoundCatchUp(t0 + 40);
  ASSERT_EQ(7u, generated.size());
  ASSERT_EQ(7u, gated.size());
  for (void* f : gated) EXPECT_EQ(reinterpret_cast<void*>(Generate), f);
  // The application thread's stack was not marked foreign (the gate runs in place here).
  for (int answer : stack_answers) EXPECT_EQ(1, answer);
  // A stop drained by the catch-up raises the stop callback through the gate too.
  gated.clear();
  ASSERT_EQ(0, n7qSoundChannelStop(0));
  SoundCatchUp(t0 + 80);
  EXPECT_EQ(1, stops);
  ASSERT_EQ(1u, gated.size());
  EXPECT_EQ(reinterpret_cast<void*>(Stopped), gated[0]);
  EXPECT_EQ(0u, SoundControlGet()->playingMask.load());

  // The audio thread's mix calls directly on its own, foreign-marked stack.
  gated.clear();
  generated.clear();
  stack_answers.clear();
  ASSERT_EQ(0, n7qSoundChannelPlay(0, kData, 64, 0, 0));
  int16_t buffer[16];
  SoundRender(SoundControlGet(), buffer, 16);
  EXPECT_EQ(std::vector<int>{16}, generated);
  EXPECT_TRUE(gated.empty());
  EXPECT_EQ(std::vector<int>{2}, stack_answers);
}

TEST_F(SoundCatchUpTest, WithNoChannelPlayingItOnlyDrains) {
  EXPECT_EQ(0, n7qSoundSetInt(0, 0));
  int64_t t0 = TimerElapsedMs();
  ASSERT_EQ(0u, SoundControlGet()->playingMask.load());
  ASSERT_EQ(0, n7qSoundChannelRegister(0, 1, reinterpret_cast<void*>(Generate), nullptr));
  ASSERT_EQ(0, n7qSoundChannelSetInt(3, 3, 100));
  SoundCatchUp(t0 + 250);
  EXPECT_TRUE(SoundRingEmpty(&SoundControlGet()->ring));
  EXPECT_EQ(100, SoundControlGet()->channels[3]->baseVolume);
  EXPECT_TRUE(generated.empty());
  // The last pump time stayed: a channel started now gets the whole 100 ms.
  ASSERT_EQ(0, n7qSoundChannelPlay(0, kData, 64, 0, 0));
  SoundCatchUp(t0 + 260);
  EXPECT_EQ(Pieces(17, 29), generated);
}

TEST_F(SoundCatchUpTest, NothingWhileTheModuleIsOff) {
  int64_t t0 = StartGenerating();
  ModuleStop(kModSound);
  SoundCatchUp(t0 + 250);
  EXPECT_TRUE(generated.empty());
  EXPECT_TRUE(gated.empty());
}

}  // namespace
