// Sound output through SDL audio: 16-bit mono or stereo at the configured rate; SDL's audio
// thread calls the Sound module's fill function. The recording roles stay least bodies until
// the recording device lands.
#include "host/host_sound.h"

#include <SDL.h>
#include <setjmp.h>
#include <string.h>

#include "host/host_upcalls.h"
#include "foreign_thread.h"
#include "host_sound_linux.h"
#include "linux_services.h"

namespace {

constexpr int kDefaultRate = 22050;
// Above this the buffer's sample count would not fit SDL's 16 bits.
constexpr int kMaxRate = 131072;

struct SoundOutput {
  int rate = kDefaultRate;  // replaced by what SDL grants
  uint8_t stereo = 0;
  uint8_t open = 0;
  SDL_AudioSpec granted;
  SoundFillRecord* fill = nullptr;
};

SoundOutput output;

void SoundCallback(void*, Uint8* stream, int length) {
  SoundFillRecord* fill = output.fill;
  if (!fill || !fill->render || ForeignThreadAbandoned()) {
    memset(stream, 0, static_cast<size_t>(length));
    return;
  }
  sigjmp_buf back;
  // A fault in the application's sound code comes back here once reported: silence from then.
  if (sigsetjmp(back, 1) != 0) {
    ForeignThreadBack(nullptr);
    memset(stream, 0, static_cast<size_t>(length));
    return;
  }
  ForeignThreadBack(&back);
  int frames = output.granted.channels == 2 ? length / 4 : length / 2;
  fill->render(fill->control, reinterpret_cast<int16_t*>(stream), frames);
  ForeignThreadBack(nullptr);
}

}  // namespace

int SoundBufferSamples(int rate) {
  int s = rate / 8;
  if (s < 1) return 1;
  if ((s & (s - 1)) == 0) return s;
  int p = 1;
  while (p < s) p <<= 1;
  return 2 * p;
}

int SoundOpen() {
  int rate = linux_services.ConfigGetIntDefault("SoundOutputFrequency", output.rate);
  if (rate < 1 || rate > kMaxRate) rate = output.rate;
  output.rate = rate;
  SDL_AudioSpec desired;
  memset(&desired, 0, sizeof(desired));
  desired.freq = rate;
  desired.format = AUDIO_S16LSB;
  desired.channels = output.stereo ? 2 : 1;
  desired.samples = static_cast<Uint16>(SoundBufferSamples(rate));
  desired.callback = SoundCallback;
  if (output.open) HostSoundClose();
  if (SDL_OpenAudio(&desired, &output.granted) < 0) return 0;
  if (output.granted.channels != desired.channels) {
    SDL_CloseAudio();
    return 0;
  }
  if (output.granted.freq != rate) output.rate = output.granted.freq;
  // SDL starts paused: the mixer's buffers are sized before its thread first calls back.
  SoundFillRecord* fill = output.fill;
  if (fill && fill->prepare && fill->prepare(fill->control, output.granted.samples) != 0) {
    SDL_CloseAudio();
    return 0;
  }
  SDL_PauseAudio(0);
  output.open = 1;
  return 1;
}

int HostSoundSetStereo(SoundFillRecord* fill, int stereo) {
  output.fill = fill;
  output.stereo = stereo ? 1 : 0;
  return SoundOpen();
}

int HostSoundReopen() { return SoundOpen(); }

void HostSoundClose() {
  if (!output.open) return;
  output.open = 0;
  SDL_CloseAudio();
}

void HostSoundTerminate() {
  HostSoundClose();
  SDL_CloseAudio();
}

int HostSoundOutputRate() { return output.rate; }
void HostSoundPump(int64_t) {}

