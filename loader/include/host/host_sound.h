// Sound output roles.
#pragma once

#include <stdint.h>

// The fill record the Sound module keeps and hands to the host: the host's audio thread
// calls render(control, samples, frames) whenever the device wants data (2 x frames samples
// in stereo). Before an output starts, the opening thread calls prepare(control, frames)
// with the most frames a render will ask for (0 ready / 1 not: the output then stays closed),
// so the audio thread never allocates.
struct SoundFillRecord {
  void (*render)(void* control, int16_t* samples, int frames);
  void* control;
  int (*prepare)(void* control, int frames);
};

// Opens the output with fill in the asked channel count: 1 opened / 0 not.
int HostSoundSetStereo(SoundFillRecord* fill, int stereo);
// Opens again with the stored settings: 1 / 0.
int HostSoundReopen();
void HostSoundClose();
void HostSoundTerminate();
// The granted output rate in Hz.
int HostSoundOutputRate();
// Per-step work of the output.
void HostSoundPump(int64_t now);
