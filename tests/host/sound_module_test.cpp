// The Sound module on the fake host: the ring writer's wait and give-up on the fake clock,
// the step, volume and property tables, the registration rules, the playing mask before the
// first mix, and commands a callback gives on the audio thread. The tests call the fill
// record's render themselves, as the host's audio thread would.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "config/config.h"
#include "error_state.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/sound_control.h"
#include "sound/sound_module.h"
#include "../support/wait_until.h"

namespace {

struct ErrorSeen {
  int code, level;
};
ErrorSeen TakeError() {
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  int level = t->errorSlots[kErrSound].level;
  return {GetError(kErrSound), level};
}

int stop_calls = 0;
std::vector<int> stop_channels;
N7Q_APPCALL void CountStop(SoundEndSampleInfo* info, void*) {
  stop_calls++;
  stop_channels.push_back(info->channel);
}

class SoundModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::ticks_ms = 1000;
    n7q_test::sleep_slices.clear();
    n7q_test::sound_rate = 22050;
    n7q_test::sound_grants_stereo = 1;
    n7q_test::sound_open_calls = n7q_test::sound_close_calls = n7q_test::sound_pump_calls = 0;
    n7q_test::sound_prepare_frames = 1024;
    stop_calls = 0;
    stop_channels.clear();
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModConfig));
    ErrorRecordingEnable();
  }
  void TearDown() override {
    ErrorRecordingDisable();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
  void Start(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
    for (const auto& kv : settings) ASSERT_EQ(0, ConfigSet("N7Q", kv.first, kv.second, 1));
    ASSERT_EQ(0, ModuleStart(kModSound));
    ASSERT_NE(nullptr, SoundControlGet());
    ASSERT_NE(nullptr, n7q_test::sound_fill);
  }
  // What the audio thread does for one buffer (frames 0: only drain).
  std::vector<int16_t> Render(int frames) {
    int stereo = SoundControlGet()->stereo.load();
    std::vector<int16_t> out(static_cast<size_t>(frames) * (stereo ? 2 : 1));
    n7q_test::sound_fill->render(n7q_test::sound_fill->control, frames ? out.data() : nullptr,
                                 frames);
    return out;
  }
  SoundChannel* Channel(int i) { return SoundControlGet()->channels[i]; }
};

TEST_F(SoundModuleTest, AFullRingWaitsOnceThenDropsUntilItHasDrained) {
  Start();
  Render(0);
  static const int16_t kSample[2] = {1, 2};
  ASSERT_EQ(0, n7qSoundChannelRegister(0, 2, reinterpret_cast<void*>(CountStop), nullptr));
  // Nothing drains: stops (two words each) fill the ring.
  int accepted = 0;
  int64_t before = n7q_test::ticks_ms;
  while (n7qSoundChannelStop(0) == 0) accepted++;
  int64_t waited = n7q_test::ticks_ms - before;
  EXPECT_GT(waited, 1000);
  EXPECT_LE(waited, 1004);
  for (int slice : n7q_test::sleep_slices) EXPECT_EQ(2, slice);
  EXPECT_GT(n7q_test::sound_pump_calls, 0);
  ErrorSeen e = TakeError();
  EXPECT_EQ(kSoundErrCommandDropped, e.code);
  EXPECT_EQ(kErrorLevelRejected, e.level);
  EXPECT_EQ(1, SoundRingGaveUp());
  // The register took 4 words; 254 usable: (254 - 4) / 2 stops.
  EXPECT_EQ(125, accepted);

  // Later commands fail at once, and a dropped start marks nothing as playing.
  before = n7q_test::ticks_ms;
  EXPECT_EQ(1, n7qSoundChannelStop(0));
  EXPECT_EQ(1, n7qSoundChannelPlay(5, kSample, 2, 1, 0));
  EXPECT_EQ(kSoundErrCommandDropped, TakeError().code);
  EXPECT_EQ(before, n7q_test::ticks_ms);
  EXPECT_EQ(0, n7qSoundChannelGetInt(5, 4));
  EXPECT_EQ(0u, SoundControlGet()->startPendingMask.load());
  EXPECT_EQ(0, n7qSoundGetFreeChannel());

  // Nothing was overwritten: each accepted stop reaches the mixer once.
  Render(0);
  EXPECT_EQ(accepted, stop_calls);
  // Drained: commands go through again, and the writer may wait again when it fills.
  EXPECT_EQ(0, n7qSoundChannelPlay(5, kSample, 2, 1, 0));
  EXPECT_EQ(0, SoundRingGaveUp());
  EXPECT_EQ(1, n7qSoundChannelGetInt(5, 4));
  before = n7q_test::ticks_ms;
  while (n7qSoundChannelStop(0) == 0) {
  }
  EXPECT_GT(n7q_test::ticks_ms - before, 1000);
}

// The host's tick counter wraps during the wait: the writer still gives up after a second.
// The wait runs in a child with a watchdog, since a writer that misreads the wrap waits on.
TEST_F(SoundModuleTest, AFullRingGivesUpAfterASecondAcrossTheTickWrap) {
  n7q_test::ticks_ms = 0x100000000 - 500;
  Start();
  Render(0);
  EXPECT_EXIT(
      {
        alarm(10);
        int64_t before = n7q_test::ticks_ms;
        while (n7qSoundChannelStop(0) == 0) {
        }
        int64_t waited = n7q_test::ticks_ms - before;
        fprintf(stderr, "waited %lld ms\n", static_cast<long long>(waited));
        exit(waited > 1000 && waited <= 1004 && SoundRingGaveUp() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SoundModuleTest, StepsFollowTheRateFactorAndAreClamped) {
  struct Row {
    int output, property, value, rate;
    uint32_t step;
  } rows[] = {
      {22050, 1, 11000, 11000, 2019},
      {22050, 1, 22050, 22050, 0x1000},
      {22050, 0, 0x8000, 5500, 1009},         // pitch one half of the default 11000
      {22050, 1, 0x40001, 0x40000, 48128},    // rate clamped; (47 x 0x40000) >> 8
      {8000, 1, 0x40000, 0x40000, 0xFFFF},    // (131 x 0x40000) >> 8 does not fit 16 bits
      {131072, 1, 1, 1, 1},                   // (8 x 1) >> 8 is 0: at least 1
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.output << " property " << r.property << " = " << r.value);
    n7q_test::sound_rate = r.output;
    Start();
    EXPECT_EQ(r.output, n7qSoundGetInt(1));
    ASSERT_EQ(0, n7qSoundChannelSetInt(3, r.property, r.value));
    EXPECT_EQ(r.rate, n7qSoundChannelGetInt(3, 1));
    Render(0);
    EXPECT_EQ(r.step, Channel(3)->step);
    ModuleStop(kModSound);
  }
  n7q_test::sound_rate = 22050;
  Start();
  EXPECT_EQ(0x8000, (n7qSoundChannelSetInt(1, 0, 0x8000), n7qSoundChannelGetInt(1, 0)));
  for (int bad : {0x40001, 0, -3}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(1, n7qSoundSetInt(2, bad));
    ErrorSeen e = TakeError();
    EXPECT_EQ(kSoundErrBadArgument, e.code);
    EXPECT_EQ(kErrorLevelRejected, e.level);
    EXPECT_EQ(11000, n7qSoundGetInt(2));
  }
  // A new default rate reaches idle channels and the pitch is relative to it.
  ASSERT_EQ(0, n7qSoundSetInt(2, 22050));
  EXPECT_EQ(22050, n7qSoundChannelGetInt(7, 1));
  EXPECT_EQ(0x10000, n7qSoundChannelGetInt(7, 0));
}

TEST_F(SoundModuleTest, MasterVolumeClampsClosesAndReopens) {
  Start();
  EXPECT_EQ(256, n7qSoundGetInt(0));
  EXPECT_EQ(1, n7q_test::sound_open);
  struct Row {
    int set, get, open;
  } rows[] = {{1000, 256, 1}, {255, 255, 1}, {128, 128, 1}, {-5, 0, 0}, {0, 0, 0}, {64, 64, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.set);
    EXPECT_EQ(0, n7qSoundSetInt(0, r.set));
    EXPECT_EQ(r.get, n7qSoundGetInt(0));
    EXPECT_EQ(r.open, n7q_test::sound_open);
  }
  EXPECT_EQ(1, n7q_test::sound_close_calls);
  EXPECT_EQ(2, n7q_test::sound_open_calls);
  // A reopened output may come back at another rate: steps follow it.
  ASSERT_EQ(0, n7qSoundSetInt(0, 0));
  n7q_test::sound_rate = 44100;
  ASSERT_EQ(0, n7qSoundSetInt(0, 256));
  EXPECT_EQ(44100, n7qSoundGetInt(1));
  ASSERT_EQ(0, n7qSoundChannelSetInt(0, 1, 11000));
  Render(0);
  EXPECT_EQ(988u, Channel(0)->step);  // (23 x 11000) >> 8
}

TEST_F(SoundModuleTest, PlayingIsAnsweredBeforeTheFirstMixAndTwoPlaysApplyInOrder) {
  Start();
  static const int16_t kFirst[8] = {100, 100, 100, 100, 100, 100, 100, 100};
  static const int16_t kSecond[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
  ASSERT_EQ(0, n7qSoundChannelSetInt(2, 1, 22050));  // 1:1
  EXPECT_EQ(0, n7qSoundGetFreeChannel());
  ASSERT_EQ(0, n7qSoundChannelPlay(0, kFirst, 4, 0, 0));
  EXPECT_EQ(1, n7qSoundChannelGetInt(0, 4));
  EXPECT_EQ(1, n7qSoundGetFreeChannel());
  EXPECT_EQ(static_cast<int>(0xFF000001u), n7qSoundGetInt(4));
  ASSERT_EQ(0, n7qSoundChannelPlay(2, kFirst, 8, 1, 0));
  ASSERT_EQ(0, n7qSoundChannelPlay(2, kSecond, 8, 1, 0));
  ASSERT_EQ(0, n7qSoundChannelStop(0));
  std::vector<int16_t> out = Render(4);
  EXPECT_EQ(std::vector<int16_t>(4, -7), out);
  EXPECT_EQ(0u, SoundControlGet()->startPendingMask.load());
  EXPECT_EQ(0, n7qSoundChannelGetInt(0, 4));
  EXPECT_EQ(1, n7qSoundChannelGetInt(2, 4));
  Render(4);
  EXPECT_EQ(0, n7qSoundChannelGetInt(2, 4));
  EXPECT_EQ(0, n7qSoundGetFreeChannel());
}

TEST_F(SoundModuleTest, ArgumentsAreCheckedBeforeAnythingIsQueued) {
  Start();
  static const int16_t kData[3] = {1, 2, 3};
  static int dummy = 0;
  static void* const fn = reinterpret_cast<void*>(CountStop);
  struct Row {
    const char* what;
    int (*call)();
    int result, code, level;
  } rows[] = {
      {"channel 24", [] { return n7qSoundChannelPlay(24, kData, 3, 1, 0); }, 1, 1, 2},
      {"channel -1", [] { return n7qSoundChannelStop(-1); }, 1, 1, 2},
      {"null samples", [] { return n7qSoundChannelPlay(0, nullptr, 3, 1, 0); }, 1, 1, 1},
      {"no samples", [] { return n7qSoundChannelPlay(0, kData, 0, 1, 0); }, 1, 1, 1},
      {"loop offset = count", [] { return n7qSoundChannelPlay(0, kData, 3, 0, 3); }, 1, 1, 1},
      {"negative loop offset", [] { return n7qSoundChannelPlay(0, kData, 3, 0, -1); }, 1, 1, 1},
      {"callback type 4", [] { return n7qSoundChannelRegister(0, 4, fn, &dummy); }, 1, 1, 1},
      {"null callback", [] { return n7qSoundChannelRegister(0, 0, nullptr, &dummy); }, 1, 1, 2},
      {"register channel 24", [] { return n7qSoundChannelRegister(24, 0, fn, &dummy); }, 1, 1, 2},
      {"unregister type 5", [] { return n7qSoundChannelUnregister(0, 5); }, 1, 1, 2},
      {"channel property 4", [] { return n7qSoundChannelSetInt(0, 4, 1); }, 1, 1, 1},
      {"module property 1", [] { return n7qSoundSetInt(1, 8000); }, 1, 1, 1},
      {"loop offset last", [] { return n7qSoundChannelPlay(0, kData, 3, 0, 2); }, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.result, r.call());
    ErrorSeen e = TakeError();
    EXPECT_EQ(r.code, e.code);
    if (r.code) {
      EXPECT_EQ(r.level, e.level);
    }
  }
  // Only the last, valid play was queued.
  Render(0);
  EXPECT_EQ(kData, Channel(0)->position);
  EXPECT_EQ(kData + 2, Channel(0)->loopStart);
  EXPECT_EQ(kData + 3, Channel(0)->end);
}

N7Q_APPCALL int Generate(SoundGenerateInfo*, void*) { return 0; }
N7Q_APPCALL int Generate2(SoundGenerateInfo*, void*) { return 0; }

TEST_F(SoundModuleTest, RegistrationRules) {
  Start();
  SoundControl* control = SoundControlGet();
  void* mono = reinterpret_cast<void*>(Generate);
  void* stereo = reinterpret_cast<void*>(Generate2);
  // A stereo generator before any mono one changes nothing.
  EXPECT_EQ(0, n7qSoundChannelRegister(1, 3, stereo, nullptr));
  Render(0);
  EXPECT_EQ(nullptr, control->stereoGenerateRecord);
  EXPECT_EQ(nullptr, Channel(1)->stereoGenerate);
  EXPECT_EQ(0, n7qSoundChannelRegister(1, 1, mono, nullptr));
  EXPECT_EQ(0, n7qSoundChannelRegister(1, 3, stereo, nullptr));
  Render(0);
  EXPECT_EQ(reinterpret_cast<SoundGenerateFn>(stereo), control->stereoGenerateRecord);
  EXPECT_EQ(reinterpret_cast<SoundGenerateFn>(mono), Channel(1)->monoGenerate);
  EXPECT_EQ(reinterpret_cast<SoundGenerateFn>(stereo), Channel(1)->stereoGenerate);
  // The mono one stays while a stereo one is recorded.
  EXPECT_EQ(0, n7qSoundChannelUnregister(1, 1));
  Render(0);
  EXPECT_EQ(reinterpret_cast<SoundGenerateFn>(mono), control->monoGenerateRecord);
  EXPECT_EQ(reinterpret_cast<SoundGenerateFn>(mono), Channel(1)->monoGenerate);
  // Every type: stereo first, so the mono one goes too.
  EXPECT_EQ(0, n7qSoundChannelUnregister(1, -1));
  Render(0);
  EXPECT_EQ(nullptr, control->stereoGenerateRecord);
  EXPECT_EQ(nullptr, control->monoGenerateRecord);
  EXPECT_EQ(nullptr, Channel(1)->monoGenerate);
  EXPECT_EQ(nullptr, Channel(1)->stereoGenerate);
  // Channel -1 clears every channel's callbacks but a stereo generator.
  ASSERT_EQ(0, n7qSoundChannelRegister(4, 2, reinterpret_cast<void*>(CountStop), nullptr));
  ASSERT_EQ(0, n7qSoundChannelRegister(5, 1, mono, nullptr));
  ASSERT_EQ(0, n7qSoundChannelRegister(5, 3, stereo, nullptr));
  ASSERT_EQ(0, n7qSoundChannelUnregister(-1, -1));
  Render(0);
  EXPECT_EQ(nullptr, Channel(4)->stop);
  EXPECT_EQ(nullptr, Channel(5)->monoGenerate);
  EXPECT_EQ(reinterpret_cast<SoundGenerateFn>(stereo), Channel(5)->stereoGenerate);
}

TEST_F(SoundModuleTest, PropertiesAndTheModuleOff) {
  EXPECT_EQ(0, n7qSoundGetInt(3));
  EXPECT_EQ(kErrorNotStarted, GetError(kErrSound));
  EXPECT_EQ(-1, n7qSoundGetInt(0));
  EXPECT_EQ(0, n7qSoundGetInt(5));
  EXPECT_EQ(1, n7qSoundChannelStop(0));
  EXPECT_EQ(-1, n7qSoundGetFreeChannel());
  Start({{"SoundVolumeDefault", "100"}});
  struct Row {
    int property, value;
  } rows[] = {{0, 100}, {1, 22050}, {2, 11000}, {3, 24}, {4, static_cast<int>(0xFF000000u)},
              {5, 1}, {6, 100}, {7, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.property);
    EXPECT_EQ(r.value, n7qSoundGetInt(r.property));
  }
  ASSERT_EQ(0, ConfigSet("N7Q", "SoundVolumeDefault", "77", 1));
  EXPECT_EQ(77, n7qSoundGetInt(6));
  ASSERT_EQ(0, ConfigSet("N7Q", "SoundVolumeDefault", "loud", 1));
  EXPECT_EQ(256, n7qSoundGetInt(6));
  EXPECT_EQ(kErrorLevelFailed, ThreadRuntimeStateGet()->errorSlots[kErrConfig].level);
  EXPECT_EQ(kConfigErrNotNumber, GetError(kErrConfig));
  EXPECT_EQ(-1, n7qSoundGetInt(8));
  // Channel properties: user field, volume (clamped, queued only when it changes), paused
  // (the audio side's flag, so only after a mix).
  ASSERT_EQ(0, n7qSoundChannelSetInt(9, 2, -42));
  EXPECT_EQ(-42, n7qSoundChannelGetInt(9, 2));
  ASSERT_EQ(0, n7qSoundChannelSetInt(9, 3, 300));
  EXPECT_EQ(256, n7qSoundChannelGetInt(9, 3));
  ASSERT_EQ(0, n7qSoundChannelSetInt(9, 3, -1));
  EXPECT_EQ(0, n7qSoundChannelGetInt(9, 3));
  ASSERT_EQ(0, n7qSoundChannelPause(9));
  EXPECT_EQ(0, n7qSoundChannelGetInt(9, 5));
  Render(0);
  EXPECT_EQ(1, n7qSoundChannelGetInt(9, 5));
  EXPECT_EQ(0, Channel(9)->baseVolume);
  n7qSoundResumeAllChannels();
  Render(0);
  EXPECT_EQ(0, n7qSoundChannelGetInt(9, 5));
}

// A device without stereo output is opened again in mono, and the stereo byte says mono.
TEST_F(SoundModuleTest, StereoIsAskedOnceAndTheScratchIsSizedWhenTheOutputOpens) {
  n7q_test::sound_prepare_frames = 300;
  Start({{"StereoSound", "1"}});
  EXPECT_EQ(1, n7qSoundGetInt(7));
  EXPECT_EQ(600u, SoundControlGet()->scratchBytes);
  EXPECT_EQ(1, n7q_test::sound_open_calls);
  ModuleStop(kModSound);
  n7q_test::sound_grants_stereo = 0;
  n7q_test::sound_open_calls = 0;
  Start({{"StereoSound", "1"}});
  EXPECT_EQ(0, n7qSoundGetInt(7));
  EXPECT_EQ(1, n7q_test::sound_open);
  EXPECT_EQ(2, n7q_test::sound_open_calls);
}

// Only a stereo mix uses the scratch: a mono output, asked for or left after the device refused
// stereo, takes no memory for it however large its renders (a whole 65536-sample ring).
TEST_F(SoundModuleTest, AMonoOutputTakesNoScratch) {
  n7q_test::sound_prepare_frames = 65536;
  for (int grants : {1, 0}) {
    for (const char* stereo : {"0", "1"}) {
      SCOPED_TRACE(testing::Message() << "StereoSound " << stereo << ", stereo granted " << grants);
      n7q_test::sound_grants_stereo = grants;
      Start({{"StereoSound", stereo}});
      bool isStereo = stereo[0] == '1' && grants;
      EXPECT_EQ(isStereo ? 1 : 0, n7qSoundGetInt(7));
      EXPECT_EQ(1, n7q_test::sound_open);
      EXPECT_EQ(isStereo ? 131072u : 0u, SoundControlGet()->scratchBytes);
      EXPECT_EQ(isStereo, SoundControlGet()->scratch != nullptr);
      ModuleStop(kModSound);
    }
  }
}

// A stop callback that plays the next sample, on the audio thread.
const int16_t kNext[3] = {5, 6, 7};
N7Q_APPCALL void PlayNext(SoundEndSampleInfo* info, void*) {
  stop_calls++;
  n7qSoundChannelPlay(info->channel, kNext, 3, 1, 0);
}

TEST_F(SoundModuleTest, ACallbackOnTheAudioThreadStartsTheNextSoundWithoutTheRing) {
  Start();
  static const int16_t kFirst[2] = {1, 2};
  ASSERT_EQ(0, n7qSoundChannelSetInt(6, 1, 22050));
  ASSERT_EQ(0, n7qSoundChannelRegister(6, 2, reinterpret_cast<void*>(PlayNext), nullptr));
  ASSERT_EQ(0, n7qSoundChannelPlay(6, kFirst, 2, 1, 0));
  uint32_t write_index = SoundControlGet()->ring.writeIndex.load();
  // The next sound follows in the same buffer.
  std::vector<int16_t> out = Render(4);
  EXPECT_EQ((std::vector<int16_t>{1, 2, 5, 6}), out);
  EXPECT_EQ(1, stop_calls);
  // Not written to the ring (the application side is its only producer), and no wait.
  EXPECT_EQ(write_index, SoundControlGet()->ring.writeIndex.load());
  EXPECT_TRUE(n7q_test::sleep_slices.empty());
  EXPECT_EQ(1, n7qSoundChannelGetInt(6, 4));
  EXPECT_EQ(kNext + 2, Channel(6)->position);
  out = Render(5);
  EXPECT_EQ((std::vector<int16_t>{7, 5, 6, 7, 5}), out);
  EXPECT_EQ(3, stop_calls);
}

}  // namespace

namespace {

// The audio thread renders without pause while the application side starts one-sample
// sounds: a start applied before its pending bit was set would leave the channel reading
// playing for ever.
TEST_F(SoundModuleTest, StartsRacingTheAudioThreadNeverLeaveAChannelPlaying) {
  Start();
  static const int16_t kClick[1] = {9};
  ASSERT_EQ(0, n7qSoundChannelSetInt(0, 1, 22050));
  SoundControl* control = SoundControlGet();
  std::atomic<int> done{0};
  std::atomic<uint32_t> renders{0};
  std::thread audio([&] {
    std::vector<int16_t> out(16);
    while (!done.load(std::memory_order_acquire)) {
      n7q_test::sound_fill->render(n7q_test::sound_fill->control, out.data(), 16);
      renders.fetch_add(1, std::memory_order_release);
    }
  });
  // Each play is the channel's last until it has ended: once the mixer has applied it and
  // mixed twice more, nothing may still be pending.
  int stuck = 0;
  for (int i = 0; i < 20000 && !stuck; i++) {
    ASSERT_EQ(0, n7qSoundChannelPlay(0, kClick, 1, 1, 0));
    if (!WaitUntil("the mixer to take the play", [&] { return SoundRingEmpty(&control->ring); })) break;
    uint32_t seen = renders.load(std::memory_order_acquire);
    if (!WaitUntil("two more mixes", [&] { return renders.load(std::memory_order_acquire) - seen >= 2; })) break;
    if (control->startPendingMask.load() & 1) stuck = i + 1;
  }
  done.store(1, std::memory_order_release);
  audio.join();
  EXPECT_EQ(0, stuck) << "pending bit left set by play " << stuck;
  Render(4);
  EXPECT_EQ(0, n7qSoundChannelGetInt(0, 4));
  EXPECT_EQ(0, n7qSoundGetFreeChannel());
}

}  // namespace
