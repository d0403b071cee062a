// Fake sound output for the x86 tests: nothing plays; the tests read what was asked and
// call the fill record's render themselves, as an audio thread would.
#include "host/host_sound.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
int sound_rate = 22050;
int sound_grants_stereo = 1;
int sound_open = 0;
int sound_open_calls = 0;
int sound_close_calls = 0;
int sound_pump_calls = 0;
int sound_prepare_frames = 1024;
SoundFillRecord* sound_fill = nullptr;
}  // namespace n7q_test

namespace {
int stereo_request = 0;

int Open() {
  using namespace n7q_test;
  sound_open_calls++;
  sound_open = 0;
  if (stereo_request && !sound_grants_stereo) return 0;
  if (sound_fill && sound_fill->prepare &&
      sound_fill->prepare(sound_fill->control, sound_prepare_frames) != 0)
    return 0;
  sound_open = 1;
  return 1;
}
}  // namespace

int HostSoundSetStereo(SoundFillRecord* fill, int stereo) {
  n7q_test::sound_fill = fill;
  stereo_request = stereo;
  return Open();
}
int HostSoundReopen() { return Open(); }
void HostSoundClose() {
  if (!n7q_test::sound_open) return;
  n7q_test::sound_open = 0;
  n7q_test::sound_close_calls++;
}
void HostSoundTerminate() {
  HostSoundClose();
  n7q_test::sound_fill = nullptr;
}
int HostSoundOutputRate() { return n7q_test::sound_rate; }
void HostSoundPump(int64_t) { n7q_test::sound_pump_calls++; }
