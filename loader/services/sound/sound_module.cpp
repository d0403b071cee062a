// The Sound module's application side: validation, the values queries answer at once, and
// the commands it queues for the mixer.
#include "sound/sound_module.h"

#include <new>

#include "config/config.h"
#include "error_state.h"
#include "host/host_sound.h"
#include "host/host_sleep.h"
#include "host/host_memory.h"
#include "memory/memory.h"
#include "module_state.h"
#include "module_table.h"
#include "sound/sound_control.h"
#include "timer/timer.h"

// Turns the application's sound calls into commands for the mixer. A call tests that the module is
// on, checks its arguments, updates the values that queries read back at once, then queues a
// command through Push, which writes the ring, waits for room in it, or defers the command on the
// audio thread. SoundInit builds the control block the calls share, and without it they answer
// with failure values. SoundCatchUp moves playing channels on by elapsed time, with output nobody
// hears. Pointers travel as 32-bit command words, hence the size check.
static_assert(sizeof(void*) == 4, "ring words carry pointers");

namespace {

// Compared after each retry, so a wait can overrun this by about one slice.
constexpr int kRingWaitMs = 1000;
constexpr int kRingSliceMs = 2;

struct SoundState {
  // Null while the module is off; the application calls test it before touching anything else.
  SoundControl* control;
  // Handed to the host by address, so it sits in static state and not on SoundInit's stack.
  SoundFillRecord fill;
  int64_t lastPumpAt;  // the last catch-up that mixed, or master volume 0 closing the output
  uint8_t gaveUp;    // the writer timed out once; it drops at once until the ring drains
};

SoundState sound_state;

// Null becomes 0, which is how Unregister sends an empty callback.
inline uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Reads the control block unchecked, so callers test it for null first.
int ChannelValid(int channel) {
  if (channel >= 0 && channel < sound_state.control->channelCount) return 1;
  SetError(kErrSound, kSoundErrBadArgument, kErrorLevelFailed);
  return 0;
}

// On the audio thread (a callback): kept for the mixer to apply after the callback.
int Defer(SoundControl* control, uint32_t head, const uint32_t* args, int count) {
  // The extra two words are head and terminator, so a start with 4 arguments takes 6. A command
  // that does not fit is refused whole, never cut short.
  if (control->deferredWords + count + 2 > kSoundDeferredWords) return 0;
  uint32_t* w = &control->deferred[control->deferredWords];
  w[0] = head;
  for (int i = 0; i < count; i++) w[1 + i] = args[i];
  w[count + 1] = kSoundRingTerminator;
  control->deferredWords += count + 2;
  return 1;
}

// Queues one command; 1 queued / 0 dropped, with (Sound, 1000, 1) reported.
int Push(uint32_t opcode, int channel, const uint32_t* args, int count) {
  SoundControl* control = sound_state.control;
  // The opcode sits above the 16 channel bits; the drain gets it back with head >> 16.
  uint32_t head = SoundRingHead(opcode, static_cast<uint32_t>(channel) & 0xFFFF);
  int stored;
  // The ring allows a single producer, and waiting here would hold up the very thread that has to
  // empty it.
  if (SoundOnAudioThread()) {
    stored = Defer(control, head, args, count);
  } else if (SoundRingTryWrite(&control->ring, head, args, count)) {
    stored = 1;
  } else if (sound_state.gaveUp) {
    // Without this, a stalled consumer would cost every later command the full wait instead of
    // just the first.
    stored = 0;
  } else {
    // The loader's clock, not the host's ticks: those are 32 bits wide and wrap.
    int64_t start = TimerElapsedMs();
    stored = 0;
    for (;;) {
      // Pumping before each retry gives the host a chance to run while this thread is held here.
      SoundPump(TimerElapsedMs());
      HostSleepSlice(kRingSliceMs, TimerElapsedMs());
      if (SoundRingTryWrite(&control->ring, head, args, count)) {
        stored = 1;
        break;
      }
      // Tested after the write attempt, so even a long sleep is followed by one more try before
      // giving up.
      if (TimerElapsedMs() - start > kRingWaitMs) break;
    }
    if (!stored) sound_state.gaveUp = 1;
  }
  // Room again means the consumer runs again: later commands may wait once more.
  if (stored) {
    // A deferred command proves nothing about room in the ring, so the audio thread leaves the
    // flag alone.
    if (!SoundOnAudioThread()) sound_state.gaveUp = 0;
    return 1;
  }
  SetError(kErrSound, kSoundErrCommandDropped, kErrorLevelRejected);
  return 0;
}

// Flips Push's 1 for queued into the 0 for success that the application calls return.
int PushStatus(uint32_t opcode, int channel, const uint32_t* args, int count) {
  return Push(opcode, channel, args, count) ? 0 : 1;
}

// 255 stays 255, but 256 and above become unity; negative values become 0.
int ClampVolume(int value) {
  if (value > 255) return kSoundUnityVolume;
  if (value < 0) return 0;
  return value;
}

// The factor is a whole-number quotient: 22050 Hz gives 1048576 / 22050 = 47, and 44100 Hz gives
// 23. A rate below 1 leaves the earlier values in place and avoids dividing by zero.
void RecomputeRateFactor(SoundControl* control) {
  int rate = HostSoundOutputRate();
  if (rate < 1) return;
  control->outputRate.store(rate, std::memory_order_relaxed);
  control->rateFactor.store(0x100000 / rate, std::memory_order_relaxed);
}

// The rate must be at least 1, since the pitch query divides by it. Idle channels take the new
// rate, while playing ones keep theirs: a mask of binary 101 leaves channels 0 and 2 untouched.
void SetDefaultRate(SoundControl* control, int rate) {
  control->defaultRate = rate;
  if (control->outputRate.load(std::memory_order_relaxed) > 0)
    control->rateFactor.store(0x100000 / control->outputRate.load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
  // Idle by the application side's view: the audio thread alone touches positions.
  uint32_t playing = control->playingMask.load(std::memory_order_acquire);
  for (int i = 0; i < control->channelCount; i++)
    if (!(playing & (1u << i))) control->channels[i]->rate.store(rate, std::memory_order_relaxed);
}

// Volume 0 closes the output and leaving 0 reopens it; setting the current value again does
// nothing.
void SetMasterVolume(SoundControl* control, int value) {
  value = ClampVolume(value);
  int old = control->masterVolume.load(std::memory_order_relaxed);
  if (value == old) return;
  control->masterVolume.store(value, std::memory_order_relaxed);
  if (value == 0) {
    // Catch-up now counts from the moment of closing, not from some older mix.
    sound_state.lastPumpAt = TimerElapsedMs();
    HostSoundClose();
  } else if (old == 0) {
    // The reopened device may run at another rate, so the factor is derived afresh; if reopening
    // fails, the old one stays.
    if (HostSoundReopen()) RecomputeRateFactor(control);
  }
  // The command carries no value, so masterVolume has to be stored before it is queued.
  Push(kSoundOpMasterVolume, 0, nullptr, 0);
}

int SetChannelRate(SoundControl* control, int channel, int rate) {
  if (rate > kSoundMaxRate) rate = kSoundMaxRate;
  // Stored ahead of the command, so a query sees the new rate before the mixer has handled it.
  control->channels[channel]->rate.store(rate, std::memory_order_relaxed);
  uint32_t arg = static_cast<uint32_t>(rate);
  return PushStatus(kSoundOpRate, channel, &arg, 1);
}

int ChannelCommand(int channel, uint32_t opcode) {
  if (!sound_state.control) return 1;
  if (!ChannelValid(channel)) return 1;
  return PushStatus(opcode, channel, nullptr, 0);
}

// Returns 1 for queued, as Push does and unlike PushStatus, so callers can combine several
// results.
int PushCallback(uint32_t opcode, int channel, void* function, void* user) {
  uint32_t args[2] = {Word(function), Word(user)};
  return Push(opcode, channel, args, 2);
}

// Also serves a half-built block, skipping channels not yet made. The objects were built in raw
// memory, so each destructor is called by hand before its memory is released.
void DeleteControl(SoundControl* control) {
  for (SoundChannel* c : control->channels) {
    if (!c) continue;
    c->~SoundChannel();
    HostMemoryFree(c);
  }
  if (control->scratch) HostMemoryFree(control->scratch);
  control->~SoundControl();
  HostMemoryFree(control);
}

int PrepareForOutput(void* control, int frames) { return SoundMixPrepare(control, frames); }

}  // namespace

SoundControl* SoundControlGet() { return sound_state.control; }
int SoundRingGaveUp() { return sound_state.gaveUp; }

void SoundPump(int64_t now) { HostSoundPump(now); }

void SoundCatchUp(int64_t now) {
  constexpr uint32_t kLeastMs = 20, kMostMs = 100;
  constexpr int kPiece = 128;
  SoundControl* control = sound_state.control;
  if (!ModuleIsStarted(kModSound) || !control) return;
  uint32_t elapsed = static_cast<uint32_t>(now - sound_state.lastPumpAt);
  // lastPumpAt is not moved here, so short intervals add up until they reach 20 ms.
  if (elapsed < kLeastMs) return;
  // With nothing playing the renderer is still called, for zero samples. lastPumpAt stays behind,
  // so the first pass after a start can see a long gap, which the cap below cuts down.
  if (control->playingMask.load(std::memory_order_acquire) == 0) {
    SoundRenderCatchUp(control, nullptr, 0);
    return;
  }
  sound_state.lastPumpAt = now;
  // Time beyond 100 ms is dropped for good, as lastPumpAt has already moved to now.
  if (elapsed > kMostMs) elapsed = kMostMs;
  int rate = control->outputRate.load(std::memory_order_relaxed);
  // 20 ms at 22050 Hz gives 441 samples, and the 100 ms cap gives 2205. The fixed rate stands in
  // while no output rate is known.
  int samples = static_cast<int>(elapsed * static_cast<uint32_t>(rate > 0 ? rate : 22050) / 1000u);
  // Heard by nobody: the channels only move on, and their callbacks run.
  int16_t scratch[2 * kPiece];
  // 2205 samples run as 17 pieces of 128 and a last one of 29, which keeps the stack buffer small.
  while (samples > 0) {
    int piece = samples < kPiece ? samples : kPiece;
    SoundRenderCatchUp(control, scratch, piece);
    samples -= piece;
  }
}

// A failed allocation also returns 0, but leaves the control pointer null, so the calls treat the
// module as off.
int SoundInit() {
  ModuleStateSet(kStateBlockSound, &sound_state, sizeof(sound_state));
  void* memory = n7qMallocOS(sizeof(SoundControl), 1);
  if (!memory) return 0;
  SoundControl* control = new (memory) SoundControl{};
  control->masterVolume.store(255, std::memory_order_relaxed);
  control->channelCount = kSoundChannelCount;
  for (int i = 0; i < kSoundChannelCount; i++) {
    void* cm = n7qMallocOS(sizeof(SoundChannel), 1);
    if (!cm) {
      // The control block is not published yet, so freeing it here leaves no pointer to it in
      // sound_state.
      DeleteControl(control);
      return 0;
    }
    SoundChannel* c = new (cm) SoundChannel{};
    c->index = i;
    c->requestedVolume = c->baseVolume = c->volume = kSoundUnityVolume;
    c->rate.store(kSoundDefaultChannelRate, std::memory_order_relaxed);
    c->step = 1;
    c->endSampleData = c->monoGenerateData = c->stereoGenerateData = c->stopData = c;
    control->channels[i] = c;
  }
  // Published once all channels exist; Push, reached through SetMasterVolume below, needs it set.
  sound_state.control = control;
  sound_state.fill = {.render = SoundRender, .control = control, .prepare = PrepareForOutput};
  // The output's channel count is known before it opens: the prepare sizes the stereo scratch
  // by it, and the first render mixes by it. A device that grants no stereo output still plays
  // in mono.
  int stereo = ConfigGetBoolDefault("StereoSound", 0) ? 1 : 0;
  control->stereo.store(static_cast<uint8_t>(stereo), std::memory_order_relaxed);
  if (stereo && !HostSoundSetStereo(&sound_state.fill, 1)) {
    stereo = 0;
    control->stereo.store(0, std::memory_order_relaxed);
  }
  // Reached both when mono was configured and when the host refused stereo.
  if (!stereo) HostSoundSetStereo(&sound_state.fill, 0);
  int rate = HostSoundOutputRate();
  // Must come before SetDefaultRate, which derives the rate factor only from a known output rate.
  if (rate >= 1) control->outputRate.store(rate, std::memory_order_relaxed);
  SetDefaultRate(control, kSoundDefaultChannelRate);
  // Goes through the normal setter, so a configured 0 closes the output straight away.
  SetMasterVolume(control, ConfigGetIntDefault("SoundVolumeDefault", kSoundUnityVolume));
  return 0;
}

void SoundTerminate() {
  // The host goes first: its fill record points at the control block that is freed next.
  HostSoundTerminate();
  if (sound_state.control) DeleteControl(sound_state.control);
  ModuleStateClear(kStateBlockSound, &sound_state, sizeof(sound_state));
}

void SoundOutputClose() {
  if (sound_state.control) HostSoundClose();
}

N7Q_APPCALL int n7qSoundChannelPlay(int channel, const int16_t* samples, int count, int repeat,
                                    int loopOffset) {
  SoundControl* control = sound_state.control;
  if (!control) return 1;
  if (!ChannelValid(channel)) return 1;
  // The loop must hold at least one sample: with a count of 1000, offset 999 is accepted and 1000
  // refused.
  if (!samples || count <= 0 || loopOffset < 0 || loopOffset >= count) {
    SetError(kErrSound, kSoundErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  // Only addresses are queued, not samples, so the caller's buffer must stay valid while the
  // channel plays. The second word points just past the last sample.
  uint32_t args[4] = {Word(samples), Word(samples + count), static_cast<uint32_t>(repeat),
                      Word(samples + loopOffset)};
  uint32_t bit = 1u << channel;
  // Pending before the start is published, so the mixer's next playing mask keeps the bit
  // until it has applied the start (it clears the bit itself).
  control->startPendingMask.fetch_or(bit, std::memory_order_acq_rel);
  if (!Push(kSoundOpStart, channel, args, 4)) {
    // The start will never be applied, so the pending mark must go, or the channel would keep
    // looking busy.
    control->startPendingMask.fetch_and(~bit, std::memory_order_acq_rel);
    return 1;
  }
  // Set without waiting for the mixer, so a free-channel search right after this call already
  // skips the channel.
  control->playingMask.fetch_or(bit, std::memory_order_acq_rel);
  return 0;
}

N7Q_APPCALL int n7qSoundChannelRegister(int channel, int type, void* function, void* user) {
  SoundControl* control = sound_state.control;
  if (!control) return 1;
  if (!function || channel < 0 || channel >= control->channelCount) {
    SetError(kErrSound, kSoundErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  // Starts at 1, so a stereo generator skipped for want of a mono one still returns 0.
  int stored = 1;
  switch (type) {
    case 0: stored = PushCallback(kSoundOpEndCallback, channel, function, user); break;
    case 1:
      // Kept once for the whole module, so a mono generator on one channel permits a stereo one on
      // another.
      control->monoGenerateRecord = reinterpret_cast<SoundGenerateFn>(function);
      stored = PushCallback(kSoundOpMonoGenerate, channel, function, user);
      break;
    case 2: stored = PushCallback(kSoundOpStopCallback, channel, function, user); break;
    case 3:
      // A stereo generator only beside a mono one (which plays on mono output).
      if (!control->monoGenerateRecord) break;
      control->stereoGenerateRecord = reinterpret_cast<SoundGenerateFn>(function);
      stored = PushCallback(kSoundOpStereoGenerate, channel, function, user);
      break;
    default:
      SetError(kErrSound, kSoundErrBadArgument, kErrorLevelRejected);
      return 1;
  }
  return stored ? 0 : 1;
}

N7Q_APPCALL int n7qSoundChannelUnregister(int channel, int type) {
  SoundControl* control = sound_state.control;
  if (!control) return 1;
  // Tested before ChannelValid, which would reject -1.
  if (channel == -1) return PushStatus(kSoundOpClearCallbacks, 0, nullptr, 0);
  if (!ChannelValid(channel)) return 1;
  // Stereo before mono: the mono record stays while a stereo one is recorded.
  static const int kAll[] = {0, 3, 1, 2};
  int single[] = {type};
  const int* types = type == -1 ? kAll : single;
  int n = type == -1 ? 4 : 1;
  // Combined with &=, so one dropped command makes the result 1 while the remaining types are
  // still tried.
  int stored = 1;
  for (int i = 0; i < n; i++) {
    switch (types[i]) {
      case 0: stored &= PushCallback(kSoundOpEndCallback, channel, nullptr, nullptr); break;
      case 1:
        // Nothing is queued and the call still succeeds. With type -1 the stereo record is already
        // null by now.
        if (control->stereoGenerateRecord) break;
        control->monoGenerateRecord = nullptr;
        stored &= PushCallback(kSoundOpMonoGenerate, channel, nullptr, nullptr);
        break;
      case 2: stored &= PushCallback(kSoundOpStopCallback, channel, nullptr, nullptr); break;
      case 3:
        control->stereoGenerateRecord = nullptr;
        stored &= PushCallback(kSoundOpStereoGenerate, channel, nullptr, nullptr);
        break;
      default:
        SetError(kErrSound, kSoundErrBadArgument, kErrorLevelFailed);
        return 1;
    }
  }
  return stored ? 0 : 1;
}

N7Q_APPCALL int n7qSoundChannelPause(int channel) { return ChannelCommand(channel, kSoundOpPause); }
N7Q_APPCALL int n7qSoundChannelResume(int channel) { return ChannelCommand(channel, kSoundOpResume); }
N7Q_APPCALL int n7qSoundChannelStop(int channel) { return ChannelCommand(channel, kSoundOpStop); }

N7Q_APPCALL int n7qSoundChannelGetInt(int channel, int property) {
  SoundControl* control = sound_state.control;
  if (!control) return -1;
  if (!ChannelValid(channel)) return -1;
  SoundChannel* c = control->channels[channel];
  switch (property) {
    // Pitch in 16.16 relative to the default rate: 44100 over 22050 gives 0x20000. The 64-bit step
    // is needed because 44100 << 16 exceeds a signed 32-bit int.
    case 0: return static_cast<int>((static_cast<int64_t>(c->rate.load(std::memory_order_relaxed)) << 16) /
                                    control->defaultRate);
    case 1: return c->rate.load(std::memory_order_relaxed);
    case 2: return c->userField;
    case 3: return c->requestedVolume;
    case 4: return (control->playingMask.load(std::memory_order_acquire) >> channel) & 1;
    // Pause and resume only queue commands, so this may lag behind a call just made.
    case 5: return c->paused.load(std::memory_order_relaxed);
    default:
      SetError(kErrSound, kSoundErrBadArgument, kErrorLevelRejected);
      return -1;
  }
}

N7Q_APPCALL int n7qSoundChannelSetInt(int channel, int property, int value) {
  SoundControl* control = sound_state.control;
  if (!control) return 1;
  if (!ChannelValid(channel)) return 1;
  SoundChannel* c = control->channels[channel];
  switch (property) {
    case 0: {
      // The inverse of the query, without the low 8 bits: 0x18000 at a default of 22050 gives 384
      // * 22050 / 256 = 33075.
      int64_t rate = (static_cast<int64_t>(value >> 8) * control->defaultRate) / 256;
      // Capped while still 64 bits wide, as the product may not fit an int.
      if (rate > kSoundMaxRate) rate = kSoundMaxRate;
      return SetChannelRate(control, channel, static_cast<int>(rate));
    }
    case 1: return SetChannelRate(control, channel, value);
    case 2: c->userField = value; return 0;
    case 3: {
      int volume = value > kSoundUnityVolume ? kSoundUnityVolume : (value < 0 ? 0 : value);
      // An unchanged volume costs no ring space.
      if (volume == c->requestedVolume) return 0;
      c->requestedVolume = static_cast<int16_t>(volume);
      uint32_t arg = static_cast<uint32_t>(volume);
      return PushStatus(kSoundOpVolume, channel, &arg, 1);
    }
    default:
      SetError(kErrSound, kSoundErrBadArgument, kErrorLevelRejected);
      return 1;
  }
}

// Returns the lowest idle channel but does not reserve it: until a play call, the next search can
// give the same one.
N7Q_APPCALL int n7qSoundGetFreeChannel() {
  SoundControl* control = sound_state.control;
  if (!control) return -1;
  int limit = control->channelCount < kSoundChannelCount ? control->channelCount : kSoundChannelCount;
  uint32_t playing = control->playingMask.load(std::memory_order_acquire);
  for (int i = 0; i < limit; i++)
    if (!(playing & (1u << i))) return i;
  return -1;
}

N7Q_APPCALL int n7qSoundGetInt(int property) {
  SoundControl* control = sound_state.control;
  if (!control) {
    SetError(kErrSound, kSoundErrNotStarted, kErrorLevelRejected);
    // While off, the channel count and property 5 answer 0, since -1 would read as a value for
    // them.
    return property == 3 || property == 5 ? 0 : -1;
  }
  switch (property) {
    case 0: return control->masterVolume.load(std::memory_order_relaxed);
    case 1: return control->outputRate.load(std::memory_order_relaxed);
    case 2: return control->defaultRate;
    case 3: return control->channelCount;
    case 4: {
      // Bits beyond the last channel read as busy: 24 channels give 0xFF000000. Shifting by 32
      // would be undefined, hence the separate case.
      uint32_t above = control->channelCount >= 32 ? 0 : ~((1u << control->channelCount) - 1);
      return static_cast<int>(control->playingMask.load(std::memory_order_acquire) | above);
    }
    case 5: return 1;
    case 6: {
      int32_t value = kSoundUnityVolume;
      // Answers from the configuration, not from the current master volume.
      if (ConfigGetInt("SoundVolumeDefault", &value) != 0) value = kSoundUnityVolume;
      return value;
    }
    case 7: return control->stereo.load(std::memory_order_relaxed);
    default:
      SetError(kErrSound, kSoundErrBadArgument, kErrorLevelRejected);
      return -1;
  }
}

N7Q_APPCALL int n7qSoundSetInt(int property, int value) {
  SoundControl* control = sound_state.control;
  if (!control) return 1;
  switch (property) {
    case 0: SetMasterVolume(control, value); return 0;
    case 2:
      // 0 would divide the pitch; above 0x40000 the step would not fit.
      if (value < 1 || value > kSoundMaxRate) break;
      SetDefaultRate(control, value);
      return 0;
    // Properties that can only be read end up in the same refusal as unknown ones.
    default: break;
  }
  SetError(kErrSound, kSoundErrBadArgument, kErrorLevelRejected);
  return 1;
}

// With no return value, a dropped command shows only in the error state Push sets.
N7Q_APPCALL void n7qSoundPauseAllChannels() {
  if (sound_state.control) Push(kSoundOpPauseAll, 0, nullptr, 0);
}
N7Q_APPCALL void n7qSoundResumeAllChannels() {
  if (sound_state.control) Push(kSoundOpResumeAll, 0, nullptr, 0);
}
N7Q_APPCALL void n7qSoundStopAllChannels() {
  if (sound_state.control) Push(kSoundOpStopAll, 0, nullptr, 0);
}
