// The mixer and resampler on tiny hand-computed arrays. Samples and outputs are vectors of
// exactly the size used, so a read or write past either end is a sanitizer report.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "sound/sound_control.h"
#include "temp_folder.h"

namespace {

using Samples = std::vector<int16_t>;

struct Calls {
  int stops = 0;
  std::vector<int> stopChannels;
  std::vector<int> endRepeats;
  int endResults[4] = {0, 0, 0, 0};
  const int16_t* newSamples = nullptr;
  int newCount = 0;
  int generateCalls = 0;
};
Calls calls;

N7Q_APPCALL void Stop(SoundEndSampleInfo* info, void*) {
  calls.stops++;
  calls.stopChannels.push_back(info->channel);
}
N7Q_APPCALL int EndOfSample(SoundEndSampleInfo* info, void*) {
  int n = static_cast<int>(calls.endRepeats.size());
  calls.endRepeats.push_back(info->repeatsLeft);
  int result = n < 4 ? calls.endResults[n] : 0;
  if (result && calls.newSamples) {
    info->newSamples = calls.newSamples;
    info->newSampleCount = calls.newCount;
    calls.newSamples = nullptr;
  }
  return result;
}

class SoundMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = Calls();
    control = new SoundControl{};
    control->outputRate.store(22050);
    control->rateFactor.store(0x100000 / 22050);
    control->masterVolume.store(256);
    control->channelCount = kSoundChannelCount;
    for (int i = 0; i < kSoundChannelCount; i++) {
      SoundChannel* c = new SoundChannel{};
      c->index = i;
      c->baseVolume = c->volume = c->requestedVolume = 256;
      c->rate.store(22050);
      control->channels[i] = c;
    }
  }
  void TearDown() override {
    for (int i = 0; i < kSoundChannelCount; i++) delete control->channels[i];
    if (control->scratch) free(control->scratch);
    delete control;
  }
  // Starts channel c as the mixer would on a start command, then sets its step.
  void Play(int c, const Samples& s, int repeat, int loop, uint32_t step = kSoundStepUnity) {
    uint32_t args[4] = {Word(s.data()), Word(s.data() + s.size()), static_cast<uint32_t>(repeat),
                        Word(s.data() + loop)};
    SoundApplyCommand(control, SoundRingHead(kSoundOpStart, c), args);
    control->channels[c]->step = step;
  }
  Samples Mix(int frames) {
    Samples out(static_cast<size_t>(frames) * (control->stereo.load() ? 2 : 1), 0x5555);
    SoundMix(control, out.data(), frames);
    return out;
  }
  static uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
  SoundChannel* Channel(int c) { return control->channels[c]; }
  SoundControl* control;
};

TEST_F(SoundMixerTest, AtTheOutputRateSamplesAreCopiedExactlyThenTheOneShotEndsOnce) {
  Samples s = {100, -200, 32767, -32768, 5};
  Channel(3)->stop = Stop;
  Play(3, s, 1, 0);
  EXPECT_EQ((Samples{100, -200, 32767}), Mix(3));
  EXPECT_EQ((Samples{-32768, 5, 0, 0}), Mix(4));
  EXPECT_EQ(nullptr, Channel(3)->position);
  EXPECT_EQ(1, calls.stops);
  EXPECT_EQ(std::vector<int>{3}, calls.stopChannels);
  EXPECT_EQ((Samples{0, 0}), Mix(2));
  EXPECT_EQ(1, calls.stops);
  EXPECT_EQ(0u, control->playingMask.load());
}

TEST_F(SoundMixerTest, SumsSaturateAndVolumesFloor) {
  Samples a = {30000, -30000, 100, 7};
  Samples b = {30000, -30000, -300, 7};
  Play(0, a, 1, 0);
  Play(1, b, 1, 0);
  EXPECT_EQ((Samples{32767, -32768, -200, 14}), Mix(4));
  // (s x v) >> 8 rounds toward minus infinity.
  Samples c = {3, -3, 1, -1, 255};
  Play(2, c, 1, 0);
  Channel(2)->volume = 128;
  EXPECT_EQ((Samples{1, -2, 0, -1, 127}), Mix(5));
  // The master volume scales the sum the same way.
  Play(2, c, 1, 0);
  control->masterVolume.store(128);
  EXPECT_EQ((Samples{1, -2, 0, -1, 127}), Mix(5));
}

TEST_F(SoundMixerTest, TheResamplerInterpolatesAndCarriesTheFraction) {
  struct Row {
    const char* what;
    uint32_t step;
    Samples in, out;
  } rows[] = {
      // 2019/4096 of a sample per frame; the fraction carries over whole samples.
      {"step 2019", 2019, {0, 1000, 2000, 3000, 4000},
       {0, 492, 985, 1478, 1971, 2464, 2957, 3450}},
      // 1.5 samples per frame; the last sample runs toward 0, then silence.
      {"step 0x1800", 0x1800, {0, 100, 200, 300, 400, 500, 600, 700},
       {0, 150, 300, 450, 600, 350, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Play(5, r.in, 1, 0, r.step);
    EXPECT_EQ(r.out, Mix(static_cast<int>(r.out.size())));
  }
  // A buffer boundary changes nothing: the same at 2019 in pieces of 3, 1 and 4.
  Samples in = {0, 1000, 2000, 3000, 4000};
  Play(5, in, 1, 0, 2019);
  Samples joined;
  for (int n : {3, 1, 4}) {
    Samples part = Mix(n);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ((Samples{0, 492, 985, 1478, 1971, 2464, 2957, 3450}), joined);
}

TEST_F(SoundMixerTest, ALoopRunsThroughTheHeldSampleIntoTheLoopStart) {
  Samples s = {1000, 2000, 3000};
  Play(0, s, 0, 0, 0x800);
  // 3000 is held and interpolated toward the loop's first sample, 1000.
  EXPECT_EQ((Samples{1000, 1500, 2000, 2500, 3000, 2000, 1000, 1500, 2000, 2500, 3000, 2000}),
            Mix(12));
  EXPECT_NE(nullptr, Channel(0)->position);
  // A large step passes the end by more than the loop: the overshoot wraps into the loop
  // (samples 3 and 4 repeat: 0, s5 = 300, s10 = 400, s15 = 300, s20 = 400).
  Samples t = {0, 100, 200, 300, 400};
  Play(1, t, 0, 3, 0x5000);
  Channel(0)->position = nullptr;
  EXPECT_EQ((Samples{0, 300, 400, 300, 400}), Mix(5));
}

TEST_F(SoundMixerTest, EndOfSampleCallbacksContinueWithNewSamplesOrStop) {
  Samples a = {1, 2};
  Samples b = {7, 8, 9};
  SoundChannel* c = Channel(4);
  c->endSample = EndOfSample;
  c->stop = Stop;
  calls.endResults[0] = 1;
  calls.newSamples = b.data();
  calls.newCount = 3;
  Play(4, a, 1, 0);
  EXPECT_EQ((Samples{1, 2, 7, 8, 9, 0, 0, 0}), Mix(8));
  EXPECT_EQ((std::vector<int>{0, 0}), calls.endRepeats);
  EXPECT_EQ(1, calls.stops);
  EXPECT_EQ(nullptr, c->position);
  // Continuing without new samples goes back to the loop start (here sample 1 of 2).
  calls = Calls();
  calls.endResults[0] = calls.endResults[1] = 1;
  Play(4, a, 2, 1);
  EXPECT_EQ((Samples{1, 2, 2, 2, 0}), Mix(5));
  EXPECT_EQ((std::vector<int>{1, 0, 0}), calls.endRepeats);
}

TEST_F(SoundMixerTest, MasterVolumeZeroIsSilentWhileChannelsAdvance) {
  Samples s = {10, 20, 30, 40};
  Play(0, s, 1, 0);
  control->masterVolume.store(0);
  EXPECT_EQ((Samples{0, 0}), Mix(2));
  EXPECT_EQ(s.data() + 2, Channel(0)->position);
  control->masterVolume.store(256);
  EXPECT_EQ((Samples{30, 40}), Mix(2));
}

TEST_F(SoundMixerTest, MonoChannelsPlayOnBothSidesOfAStereoOutputInScratchPieces) {
  control->stereo.store(1);
  ASSERT_EQ(0, SoundMixPrepare(control, 4));
  EXPECT_EQ(8u, control->scratchBytes);
  Samples s = {1, -2, 3, -4, 5, -6};
  Play(2, s, 1, 0);
  // Six frames through a scratch of four.
  EXPECT_EQ((Samples{1, 1, -2, -2, 3, 3, -4, -4, 5, 5, -6, -6}), Mix(6));
  // Without a scratch the output is silence, never a write past it.
  free(control->scratch);
  control->scratch = nullptr;
  control->scratchBytes = 0;
  Play(2, s, 1, 0);
  EXPECT_EQ(Samples(4, 0), Mix(2));
}

// Returns -1 once (clamped to 0: nothing produced, its data ends for this buffer).
N7Q_APPCALL int NegativeThenFill(SoundGenerateInfo* info, void*) {
  calls.generateCalls++;
  if (calls.generateCalls == 1) return -1;
  for (int i = 0; i < info->frames; i++) info->output[i] = static_cast<int16_t>(100 + i);
  return info->frames + 5;  // more than asked: clamped
}

TEST_F(SoundMixerTest, GenerateResultsAreClampedAndZeroEndsTheBuffer) {
  Samples s = {0, 0, 0, 0, 0, 0, 0, 0};
  SoundChannel* c = Channel(1);
  c->monoGenerate = NegativeThenFill;
  Play(1, s, 0, 0);
  EXPECT_EQ((Samples{0, 0, 0}), Mix(3));
  EXPECT_EQ(1, calls.generateCalls);
  EXPECT_EQ((Samples{100, 101, 102}), Mix(3));
  EXPECT_EQ(2, calls.generateCalls);
}

TEST_F(SoundMixerTest, APausedChannelWritesNothingAndTheFirstWriterOverwrites) {
  Samples a = {5, 5};
  Samples b = {9, 9};
  Play(0, a, 1, 0);
  Play(7, b, 1, 0);
  Channel(7)->paused.store(1);
  EXPECT_EQ((Samples{5, 5}), Mix(2));
  EXPECT_EQ(b.data(), Channel(7)->position);
  EXPECT_EQ(1u << 7, control->playingMask.load());
}

bool WriteRaw(const std::string& path, const Samples& s) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool whole = fwrite(s.data(), sizeof(int16_t), s.size(), f) == s.size();
  return fclose(f) == 0 && whole;
}

Samples ReadRaw(const std::string& path) {
  Samples s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    int16_t v;
    while (fread(&v, sizeof v, 1, f) == 1) s.push_back(v);
    fclose(f);
  }
  return s;
}

// Two channels at unity, byte for byte against sox's mix of the same two buffers at volume 1
// each and no dither: both saturate the sum to -32768 .. 32767, so a wrapped sum, a wrong
// bound or any gain on the inputs shows up. The buffers are pseudo-random over the full range
// (about a quarter of the sums clip) with the extremes written in.
TEST_F(SoundMixerTest, TwoChannelsAtUnityMatchSoxMixBitForBit) {
  const int n = 4096;
  Samples a(n), b(n);
  uint32_t seed = 12345;
  for (int i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    a[i] = static_cast<int16_t>(seed >> 16);
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<int16_t>(seed >> 16);
  }
  const int16_t edges[][2] = {{32767, 1}, {16384, 16384}, {20000, 12767}, {-32768, -1},
                              {-16384, -16385}, {-16384, -16384}, {32767, -32768}, {0, 0}};
  for (size_t i = 0; i < sizeof edges / sizeof edges[0]; i++) {
    a[i] = edges[i][0];
    b[i] = edges[i][1];
  }
  std::string dir = n7q_test::MakeTempFolder("n7q_sox_mix_");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(WriteRaw(dir + "/a.raw", a));
  ASSERT_TRUE(WriteRaw(dir + "/b.raw", b));
  const std::string raw = " -t raw -r 22050 -e signed-integer -b 16 -c 1 -L ";
  std::string command = "sox -V1 -m" + raw + "-v 1 " + dir + "/a.raw" + raw + "-v 1 " + dir +
                        "/b.raw -D" + raw + dir + "/out.raw";
  ASSERT_EQ(0, system(command.c_str())) << command;
  Samples expected = ReadRaw(dir + "/out.raw");
  EXPECT_TRUE(n7q_test::RemoveTree(dir));

  Play(0, a, 1, 0);
  Play(1, b, 1, 0);
  Samples mixed = Mix(n);
  ASSERT_EQ(static_cast<size_t>(n), expected.size());
  int clipped = 0;
  for (int i = 0; i < n; i++) clipped += a[i] + b[i] != mixed[i];
  EXPECT_GT(clipped, n / 8);
  for (int i = 0; i < n; i++) {
    ASSERT_EQ(expected[i], mixed[i]) << "sample " << i << ": " << a[i] << " + " << b[i];
  }
}

}  // namespace
