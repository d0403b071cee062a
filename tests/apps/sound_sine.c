/* Plays the sine in its folder's sine.raw (one period at 11000 Hz, looped) on channel 0 for
   1.5 s of the device's clock, with a chain on channel 1 when asked: a one-shot of ten
   periods whose stop callback plays it again. */
#include "sdk/n7q_app.h"

static int16_t sine[64];
static int16_t chain[250];
static volatile int chain_stops;

static void PlayAgain(SoundEndSampleInfo* info, void* user) {
  (void)user;
  chain_stops++;
  n7qSoundChannelPlay(info->channel, chain, 250, 1, 0);
}

int AppMain(void) {
  /* Channel 0 plays the sine unless the chain is asked for (master volume 200 says so). */
  int chained = n7qSoundGetInt(0) == 200;
  uint32_t h = n7qFileOpen("sine.raw", "rb");
  int count = h ? n7qFileRead(sine, sizeof sine[0], 64, h) : 0;
  if (h) n7qFileClose(h);
  AppPrintInt("sound_sine: sine samples ", count);
  if (count <= 0) {
    n7qDeviceExit(2);
    return 0;
  }
  AppPrintInt("sound_sine: output rate ", n7qSoundGetInt(1));
  AppPrintInt("sound_sine: stereo ", n7qSoundGetInt(7));
  if (chained) {
    for (int i = 0, k = 0; i < 250; i++, k = k + 1 < count ? k + 1 : 0) chain[i] = sine[k];
    AppPrintInt("sound_sine: register ",
                n7qSoundChannelRegister(1, 2, (void*)PlayAgain, 0));
    AppPrintInt("sound_sine: play ", n7qSoundChannelPlay(1, chain, 250, 1, 0));
  } else {
    AppPrintInt("sound_sine: play ", n7qSoundChannelPlay(0, sine, count, 0, 0));
  }
  AppPrintInt("sound_sine: playing ", n7qSoundGetInt(4) & 3);
  int64_t start = n7qTimerGetMs();
  while (n7qTimerGetMs() - start < 1500) n7qDeviceYield(50);
  n7qSoundChannelStop(0);
  AppPrintInt("sound_sine: chain stops above 2 ", chain_stops > 2);
  n7qDeviceExit(9);
  return 0;
}
