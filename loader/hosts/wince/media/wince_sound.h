// The waveOut sound output of loader_wince: one 16-bit mono stream at 22050 Hz from a static
// ring of 65536 samples that the device loops over, kept filled by a time-critical refill
// thread; while no refill thread runs, the per-yield pump advances the Sound module itself.
// Besides the host roles of host/host_sound.h, what the other concerns of this host call.
#pragma once

#include <stdint.h>

#include <atomic>

#include "host/host_sound.h"
#include "wince_api.h"

constexpr uint32_t kSoundRingSamples = 65536;
constexpr int kSoundOutputRate = 22050;
constexpr uint32_t kSoundLeadWithPosition = 2000;
constexpr uint32_t kSoundLeadWithEstimate = 12000;
constexpr uint32_t kSoundPositionOffset = 256;

// What SoundOutputState answers.
enum SoundOutputStateValue : int { kSoundOutputStopped = 2, kSoundOutputRunning = 256 };

struct SoundFill {
  void (*function)(void* context, int16_t* samples, int count);
  void* context;
};

// The one output of the process.
struct SoundRing {
  int16_t* ring;              // the samples while the output is open (or last was), else null
  wce::WAVEHDR* header;       // the looping buffer's header while allocated
  wce::WAVEFORMATEX format;
  wce::HWAVEOUT device;       // null while closed
  uint8_t open;               // 1 after a successful open, 0 after a failed one and every close
  SoundFill fill;             // from the Sound module's fill record at the first open
  int (*fillPrepare)(void* context, int frames);  // sizes the mixer before an open
  uint32_t written;           // absolute sample count up to which the ring holds data
  uint32_t lead = kSoundLeadWithPosition;  // samples kept ahead of the play position
  int playPosition = 1;           // SupportPlayPosition as last read: the device's position is used
  std::atomic<uint32_t> openTick;  // GetTickCount when the device reported open; 0 before
  wce::HANDLE thread;         // the refill thread, null when none
  wce::DWORD threadId;
  std::atomic<uint32_t> stopRequest;
  std::atomic<uint8_t> stopped{1};  // 1 whenever no refill thread runs
  wce::DWORD savedVolume;     // the device volume as SoundOutputGetVolume last saved it
};
const SoundRing* SoundRingGet();

// Opens the device and queues the looping ring: 1 / 0 (the device then stays closed).
int HostSoundOpen();
// One refill: the fill function writes the ring up to the lead past the play position.
void HostSoundCallback();

// kSoundOutputStopped while no refill thread runs, kSoundOutputRunning while it does.
int SoundOutputState();

// The device volume around a media player's life: the player saves it when it is made
// (0 when no device is open) and puts it back when it is destroyed (only into an open device).
void SoundOutputGetVolume();
void SoundOutputSetVolume();
