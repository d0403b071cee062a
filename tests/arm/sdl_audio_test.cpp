// The Linux host's SDL sound output with SDL_OpenAudio, SDL_CloseAudio and SDL_PauseAudio
// wrapped at link time: what is asked of SDL, and what the host does with what SDL grants.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "config/config.h"
#include "host/host_sound.h"
#include "host_sound_linux.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {

struct Sdl {
  SDL_AudioSpec desired;
  int grantRate = 0;      // 0: as asked
  int grantChannels = 0;  // 0: as asked
  int fail = 0;
  int opens = 0, closes = 0, unpauses = 0;
  int preparedAtUnpause = -1;
} sdl;

std::vector<int> rendered;
int prepared = -1;
void Render(void*, int16_t*, int frames) { rendered.push_back(frames); }
int Prepare(void*, int frames) {
  prepared = frames;
  return 0;
}
SoundFillRecord fill = {.render = Render, .control = nullptr, .prepare = Prepare};

}  // namespace

extern "C" {
int __wrap_SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
  sdl.opens++;
  sdl.desired = *desired;
  if (sdl.fail) return -1;
  *obtained = *desired;
  if (sdl.grantRate) obtained->freq = sdl.grantRate;
  if (sdl.grantChannels) obtained->channels = static_cast<Uint8>(sdl.grantChannels);
  return 0;
}
void __wrap_SDL_CloseAudio() { sdl.closes++; }
void __wrap_SDL_PauseAudio(int pause) {
  if (!pause) {
    sdl.unpauses++;
    sdl.preparedAtUnpause = prepared;
  }
}
}

namespace {

class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModConfig));
    sdl = Sdl();
    rendered.clear();
    prepared = -1;
  }
  void TearDown() override {
    HostSoundTerminate();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
  static void Frequency(const char* value) {
    ASSERT_EQ(0, ConfigSet("N7Q", "SoundOutputFrequency", value, 1));
  }
};

TEST_F(SdlAudioTest, BufferSamples) {
  struct Row {
    int rate, samples;
  } rows[] = {{22050, 8192}, {16384, 2048}, {44100, 16384}, {8000, 2048}, {11025, 4096},
              {131072, 16384}, {131071, 32768}, {7, 1}};
  for (const Row& r : rows) EXPECT_EQ(r.samples, SoundBufferSamples(r.rate)) << r.rate;
}

TEST_F(SdlAudioTest, OpensSixteenBitAtTheConfiguredRateAndSizesTheMixerFirst) {
  Frequency("44100");
  ASSERT_EQ(1, HostSoundSetStereo(&fill, 1));
  EXPECT_EQ(44100, sdl.desired.freq);
  EXPECT_EQ(AUDIO_S16LSB, sdl.desired.format);
  EXPECT_EQ(2, sdl.desired.channels);
  EXPECT_EQ(16384, sdl.desired.samples);
  EXPECT_EQ(16384, sdl.preparedAtUnpause);
  EXPECT_EQ(1, sdl.unpauses);
  EXPECT_EQ(44100, HostSoundOutputRate());
  // The callback hands frames: 4 bytes each in stereo.
  std::vector<Uint8> stream(64);
  sdl.desired.callback(nullptr, stream.data(), 64);
  EXPECT_EQ(std::vector<int>{16}, rendered);
  // Open again: closed first.
  ASSERT_EQ(1, HostSoundReopen());
  EXPECT_EQ(1, sdl.closes);
  HostSoundClose();
  ASSERT_EQ(1, HostSoundSetStereo(&fill, 0));
  EXPECT_EQ(1, sdl.desired.channels);
  sdl.desired.callback(nullptr, stream.data(), 64);
  EXPECT_EQ((std::vector<int>{16, 32}), rendered);
}

TEST_F(SdlAudioTest, GrantsAndRefusals) {
  // A mono-only device refuses stereo: closed again, 0.
  sdl.grantChannels = 1;
  EXPECT_EQ(0, HostSoundSetStereo(&fill, 1));
  EXPECT_EQ(1, sdl.closes);
  EXPECT_EQ(0, sdl.unpauses);
  HostSoundClose();
  EXPECT_EQ(1, sdl.closes);  // it was not open
  // 48000 granted for 44100: the stored rate, and the next default.
  sdl = Sdl();
  sdl.grantRate = 48000;
  Frequency("44100");
  ASSERT_EQ(1, HostSoundSetStereo(&fill, 0));
  EXPECT_EQ(48000, HostSoundOutputRate());
  ModuleStop(kModConfig);
  ASSERT_EQ(0, ModuleStart(kModConfig));
  sdl.grantRate = 0;
  ASSERT_EQ(1, HostSoundReopen());
  EXPECT_EQ(48000, sdl.desired.freq);
  // Rates SDL cannot take keep the stored one: 0 would divide, more overflows the samples.
  for (const char* bad : {"0", "-5", "131073", "400000"}) {
    SCOPED_TRACE(bad);
    Frequency(bad);
    ASSERT_EQ(1, HostSoundReopen());
    EXPECT_EQ(48000, sdl.desired.freq);
  }
  // SDL fails: 0.
  sdl.fail = 1;
  EXPECT_EQ(0, HostSoundReopen());
}

}  // namespace
