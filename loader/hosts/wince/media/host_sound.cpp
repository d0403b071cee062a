// Sound output roles of loader_wince over the waveOut device. The device loops over one
// buffer, the whole ring, queued once; the refill thread only calls the fill function (it
// mixes, nothing else), and start, stop, open and close all happen on the application's
// thread, so no lock is taken.
#include "host/host_sound.h"

#include <string.h>

#include "host/host_memory.h"
#include "host/host_upcalls.h"
#include "media/wince_sound.h"

using namespace wce;

namespace {

constexpr DWORD kRefillPeriodMs = 30;
constexpr DWORD kStopPollMs = 10;
constexpr DWORD kDeviceSettleMs = 100;

int16_t ring_samples[kSoundRingSamples];
SoundRing sound;

// Runs on the wave driver's thread; writes only the open tick.
void WaveOutCallback(HWAVEOUT, UINT message, DWORD, DWORD, DWORD) {
  if (message == WOM_OPEN) sound.openTick.store(GetTickCount(), std::memory_order_release);
}

void WaveOutCloseDevice() {
  if (sound.device) {
    waveOutReset(sound.device);
    if (sound.header) {
      waveOutUnprepareHeader(sound.device, sound.header, sizeof(WAVEHDR));
      HostMemoryFree(sound.header);
      sound.header = nullptr;
    }
    waveOutClose(sound.device);
    Sleep(kDeviceSettleMs);
    sound.device = nullptr;
  }
  sound.open = 0;
}

int WaveHeaderPrepare() {
  void* memory = n7qMallocOS(sizeof(WAVEHDR), 0);
  if (!memory) return 0;
  memset(memory, 0, sizeof(WAVEHDR));
  WAVEHDR* h = static_cast<WAVEHDR*>(memory);
  h->lpData = reinterpret_cast<char*>(sound.ring);
  h->dwBufferLength = kSoundRingSamples * 16 / 8;
  h->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  h->dwLoops = 0xFFFFFFFFu;
  sound.header = h;
  if (waveOutPrepareHeader(sound.device, h, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) return 1;
  waveOutUnprepareHeader(sound.device, h, sizeof(WAVEHDR));
  HostMemoryFree(h);
  sound.header = nullptr;
  return 0;
}

int OpenDevice() {
  sound.ring = ring_samples;
  sound.written = 0;
  memset(ring_samples, 0, sizeof ring_samples);
  sound.playPosition = ConfigGetIntDefault("SupportPlayPosition", 1) != 0;
  if (!sound.playPosition) sound.lead = kSoundLeadWithEstimate;
  // The most a refill asks for at once is the whole ring.
  if (sound.fill.function && sound.fillPrepare &&
      sound.fillPrepare(sound.fill.context, kSoundRingSamples) != 0) {
    return 0;
  }
  sound.format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, kSoundOutputRate, kSoundOutputRate * 2, 2, 16, 0};
  sound.openTick.store(0, std::memory_order_relaxed);
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &sound.format,
                  static_cast<DWORD>(reinterpret_cast<uintptr_t>(WaveOutCallback)), 0,
                  CALLBACK_FUNCTION | WAVE_FORMAT_DIRECT) != MMSYSERR_NOERROR) {
    return 0;
  }
  sound.device = device;
  if (!WaveHeaderPrepare()) {
    WaveOutCloseDevice();
    return 0;
  }
  if (waveOutWrite(sound.device, sound.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    WaveOutCloseDevice();
    return 0;
  }
  Sleep(kDeviceSettleMs);
  return 1;
}

DWORD SoundOutputThread(LPVOID) {
  while (sound.stopRequest.load(std::memory_order_acquire) == 0) {
    HostSoundCallback();
    Sleep(kRefillPeriodMs);
  }
  return 0;
}

// A thread that could not be made leaves the output stopped, so the pump keeps the Sound
// module's commands drained.
void SoundOutputThreadStart() {
  sound.stopRequest.store(0, std::memory_order_release);
  sound.thread = CreateThread(nullptr, 0, SoundOutputThread, nullptr, 0, &sound.threadId);
  if (!sound.thread) return;
  SetThreadPriority(sound.thread, THREAD_PRIORITY_TIME_CRITICAL);
  sound.stopped.store(0, std::memory_order_release);
}

void SoundOutputThreadStop() {
  sound.stopRequest.store(1, std::memory_order_release);
  for (;;) {
    DWORD code = 0;
    if (!GetExitCodeThread(sound.thread, &code) || code != STILL_ACTIVE) break;
    Sleep(kStopPollMs);
  }
  CloseHandle(sound.thread);
  sound.stopped.store(1, std::memory_order_release);
  sound.thread = nullptr;
}

}  // namespace

const SoundRing* SoundRingGet() { return &sound; }

int HostSoundOpen() {
  int result = OpenDevice();
  sound.open = static_cast<uint8_t>(result);
  if (!result) sound.ring = nullptr;
  return result;
}

void HostSoundCallback() {
  if (!sound.device || !sound.fill.function) return;
  uint32_t position;
  if (sound.playPosition) {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(sound.device, &time, sizeof time) != MMSYSERR_NOERROR) return;
    position = time.u.sample + kSoundPositionOffset;
  } else {
    // 64 bits: a 32-bit product would wrap after about 195 s of open output.
    uint32_t elapsed = GetTickCount() - sound.openTick.load(std::memory_order_acquire);
    position = static_cast<uint32_t>(uint64_t{elapsed} * kSoundOutputRate / 1000u) + kSoundPositionOffset;
  }
  uint32_t target = position + sound.lead;
  int32_t need = static_cast<int32_t>(target - sound.written);
  if (need >= 0 && need <= static_cast<int32_t>(kSoundRingSamples)) {
    uint32_t index = sound.written % kSoundRingSamples;
    uint32_t first = kSoundRingSamples - index;
    if (first > static_cast<uint32_t>(need)) first = static_cast<uint32_t>(need);
    uint32_t rest = static_cast<uint32_t>(need) - first;
    if (first) sound.fill.function(sound.fill.context, sound.ring + index, static_cast<int>(first));
    if (rest) sound.fill.function(sound.fill.context, sound.ring, static_cast<int>(rest));
  }
  // Behind, or more than a ring ahead (a reset device, a stall): start again from here.
  sound.written = target;
}

int HostSoundSetStereo(SoundFillRecord* fill, int stereo) {
  if (stereo) return 0;
  if (sound.open) return 1;
  sound.fill = fill ? SoundFill{fill->render, fill->control} : SoundFill{nullptr, nullptr};
  sound.fillPrepare = fill ? fill->prepare : nullptr;
  if (!HostSoundOpen()) return 0;
  SoundOutputThreadStart();
  return 1;
}

int HostSoundOutputRate() { return kSoundOutputRate; }

void HostSoundPump(int64_t now) {
  if (sound.stopped.load(std::memory_order_acquire) && sound.fill.function) SoundCatchUp(now);
}

void HostSoundClose() {
  if (sound.device) waveOutPause(sound.device);
  if (sound.thread && !sound.stopped.load(std::memory_order_acquire)) SoundOutputThreadStop();
  WaveOutCloseDevice();
  sound.stopped.store(1, std::memory_order_release);
}

// A failed open starts no thread: the output stays stopped and the pump keeps advancing the
// Sound module, whose command ring would otherwise fill for the rest of the run.
int HostSoundReopen() {
  if (!sound.stopped.load(std::memory_order_acquire)) return 1;
  if (!HostSoundOpen()) return 0;
  SoundOutputThreadStart();
  return 1;
}

void HostSoundTerminate() {
  if (sound.open) waveOutPause(sound.device);
  // Whenever a thread exists: it must not call the fill function of a module that is gone.
  if (sound.thread) SoundOutputThreadStop();
  if (sound.open) {
    WaveOutCloseDevice();
    sound.ring = nullptr;
  }
}

int SoundOutputState() {
  return sound.stopped.load(std::memory_order_acquire) ? kSoundOutputStopped : kSoundOutputRunning;
}

void SoundOutputGetVolume() {
  sound.savedVolume = 0;
  if (sound.device) waveOutGetVolume(sound.device, &sound.savedVolume);
}

void SoundOutputSetVolume() {
  if (sound.device) waveOutSetVolume(sound.device, sound.savedVolume);
}
