// Mixer cost: one virtual second of 44100 Hz stereo from 16 looping channels, 8 at the
// output rate and 8 resampled from 22050 Hz, in 1024-frame buffers as the audio thread asks.
// First a plain saturating sum of the same 16 buffers (no volumes, no resampling), then the
// mixer; each as real seconds per virtual second, then their ratio.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <vector>

#include "sound/sound_control.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 16;
constexpr int kBuffer = 1024;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int16_t Saturate(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : static_cast<int16_t>(v)); }

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 20;
  std::vector<std::vector<int16_t>> data(kChannels, std::vector<int16_t>(kRate));
  for (int c = 0; c < kChannels; c++)
    for (int i = 0; i < kRate; i++) data[c][i] = static_cast<int16_t>(((i * (37 + c)) % 4000) - 2000);
  std::vector<int16_t> out(2 * kBuffer);
  volatile int32_t sink = 0;

  double best_sum = 1e9;
  for (int r = 0; r < rounds; r++) {
    double start = Now();
    for (int done = 0; done < kRate; done += kBuffer) {
      int n = kRate - done < kBuffer ? kRate - done : kBuffer;
      for (int j = 0; j < n; j++) {
        int32_t s = 0;
        for (int c = 0; c < kChannels; c++) s += data[c][done + j];
        out[2 * j] = out[2 * j + 1] = Saturate(s);
      }
      sink = sink + out[n - 1];
    }
    double t = Now() - start;
    if (t < best_sum) best_sum = t;
  }

  SoundControl* control = new SoundControl{};
  control->outputRate.store(kRate);
  control->rateFactor.store(0x100000 / kRate);
  control->masterVolume.store(200);
  control->stereo.store(1);
  control->channelCount = kSoundChannelCount;
  if (SoundMixPrepare(control, kBuffer) != 0) return 2;
  for (int i = 0; i < kSoundChannelCount; i++) {
    SoundChannel* c = new SoundChannel{};
    c->index = i;
    c->baseVolume = c->volume = 200;
    control->channels[i] = c;
    if (i >= kChannels) continue;
    c->position = c->loopStart = data[i].data();
    c->end = data[i].data() + kRate;
    c->repeatsLeft = 0;
    c->repeatForever = 1;
    c->step = i < 8 ? kSoundStepUnity : SoundStepForRate(control, 22050);
  }
  double best_mix = 1e9;
  for (int r = 0; r < rounds; r++) {
    double start = Now();
    for (int done = 0; done < kRate; done += kBuffer) {
      int n = kRate - done < kBuffer ? kRate - done : kBuffer;
      SoundRender(control, out.data(), n);
      sink = sink + out[n - 1];
    }
    double t = Now() - start;
    if (t < best_mix) best_mix = t;
  }
  long loud = 0;
  for (int16_t v : out) loud += v != 0;
  if (loud == 0) {
    fprintf(stderr, "the mixer gave silence\n");
    return 3;
  }
  printf("plain sum %.6f s per virtual second\n", best_sum);
  printf("mixer     %.6f s per virtual second\n", best_mix);
  printf("ratio     %.2f\n", best_mix / best_sum);
  return 0;
}
