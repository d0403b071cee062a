// The mixer: runs on the host's audio thread only. It applies the queued commands, then sums
// every playing channel into 16-bit samples (mono, or interleaved stereo), resampling in 4.12
// fixed point with linear interpolation. Every read stays inside [position, end) of a
// channel's data.
#include <string.h>

#include "bridge/stack_switch.h"
#include "callback/callback_registry.h"
#include "memory/memory.h"
#include "sound/sound_control.h"

namespace {

// Set for the whole of SoundRender, the drain included, because stop callbacks can run there too.
// The catch-up mix passes through SoundRender as well, so both flags are then set on that thread.
// Being thread-local, it reads 0 on other threads during a render.
thread_local int on_audio_thread = 0;
// The catch-up mix on the application's thread: its callbacks enter the application through
// the call gate, as every call from loader code on an application thread does, and its stack
// is the application thread's own, never marked foreign.
thread_local int on_application_thread = 0;

inline uintptr_t Word(const void* p) { return reinterpret_cast<uintptr_t>(p); }
template <typename F>
AppFunction Gated(F function) { return reinterpret_cast<AppFunction>(reinterpret_cast<void*>(function)); }

int CallGenerate(SoundGenerateFn function, SoundGenerateInfo* info, void* data) {
  if (on_application_thread)
    return CallbackInvoke(Gated(function), Word(info), Word(data), 0, 0);
  return function(info, data);
}

int CallEndSample(SoundEndSampleFn function, SoundEndSampleInfo* info, void* data) {
  if (on_application_thread)
    return CallbackInvoke(Gated(function), Word(info), Word(data), 0, 0);
  return function(info, data);
}

// Clamps instead of wrapping: a sum of 40000 becomes 32767, where a plain cast would turn it into
// -25536.
inline int16_t Saturate(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

inline void Put(int16_t* out, int32_t v, int accumulate) {
  *out = accumulate ? Saturate(*out + v) : Saturate(v);
}

// A frame is 4 bytes in stereo and 2 in mono, so a caller holding a plain count of samples passes
// stereo as 0. Zero or negative counts write nothing.
void ZeroFrames(int16_t* buffer, int frames, int stereo) {
  if (frames > 0) memset(buffer, 0, static_cast<size_t>(frames) * (stereo ? 4 : 2));
}

// The record is a local one and its new-sample fields are not read back, so a stop callback cannot
// extend the sound through it.
void CallStop(SoundChannel* channel) {
  if (!channel->stop) return;
  SoundEndSampleInfo info = {channel->index, 0, nullptr, 0};
  if (on_application_thread)
    CallbackInvoke(Gated(channel->stop), Word(&info), Word(channel->stopData), 0, 0);
  else
    channel->stop(&info, channel->stopData);
}

// The unsigned comparison bounds the index by channelCount; a slot within that range may still be
// empty, so callers must test for null either way.
SoundChannel* ChannelAt(SoundControl* control, uint32_t index) {
  if (index >= static_cast<uint32_t>(control->channelCount)) return nullptr;
  return control->channels[index];
}

// The callback runs before the position is cleared. A start it issues is deferred, not applied at
// once, so the clearing here does not wipe out the next sound.
void StopChannel(SoundChannel* channel) {
  CallStop(channel);
  channel->position = nullptr;
}

}  // namespace

// Argument words by opcode (the unknown ones carry none).
constexpr int8_t kOpcodeArgs[] = {
    4,  // start
    0, 0,
    1,  // volume
    0, 0, 0, 0, 0, 0,
    1,  // rate
    2, 2, 2, 2,  // end-of-sample, mono generate, stereo generate, stop callbacks
};

// The table has one byte per entry, so sizeof is also its entry count, 15. Opcode 18 lies past its
// end and gets 0. The ring drain and the deferred loop both use this count, so a new opcode with
// arguments needs its entry here.
int SoundOpcodeArgCount(uint32_t opcode) {
  return opcode < sizeof(kOpcodeArgs) ? kOpcodeArgs[opcode] : 0;
}

// The equality test matters because the factor is a rounded integer. With an output rate of 22050
// and a factor of 47, the formula gives 4048 for rate 22050 instead of 4096, which would send the
// channel through the resampler rather than the direct path. The product is taken in 64 bits, and
// the lower bound of 1 keeps the channel advancing.
uint32_t SoundStepForRate(const SoundControl* control, int32_t rate) {
  if (rate == control->outputRate.load(std::memory_order_relaxed)) return kSoundStepUnity;
  int64_t step = (static_cast<int64_t>(control->rateFactor.load(std::memory_order_relaxed)) * rate) >> 8;
  if (step < 1) return 1;
  if (step > kSoundStepMax) return kSoundStepMax;
  return static_cast<uint32_t>(step);
}

int SoundOnAudioThread() { return on_audio_thread; }

// The head word holds the opcode in its upper 16 bits and the channel in its lower 16: 0x00030005
// sets the volume of channel 5. Commands for the whole module ignore the channel half.
void SoundApplyCommand(void* context, uint32_t head, const uint32_t* args) {
  SoundControl* control = static_cast<SoundControl*>(context);
  uint32_t opcode = head >> 16;
  uint32_t index = head & 0xFFFF;
  if (opcode == kSoundOpStopAll || opcode == kSoundOpMasterVolume || opcode == kSoundOpPauseAll ||
      opcode == kSoundOpResumeAll || opcode == kSoundOpClearCallbacks) {
    for (int i = 0; i < control->channelCount; i++) {
      SoundChannel* c = control->channels[i];
      if (!c) continue;
      switch (opcode) {
        case kSoundOpStopAll: StopChannel(c); break;
        // The master level itself is read from the control block at the end of SoundMix; here the
        // channels only return to their base volume.
        case kSoundOpMasterVolume: c->volume = c->baseVolume; break;
        case kSoundOpPauseAll: c->paused.store(1, std::memory_order_relaxed); break;
        case kSoundOpResumeAll: c->paused.store(0, std::memory_order_relaxed); break;
        default:
          c->endSample = nullptr;
          c->endSampleData = nullptr;
          c->monoGenerate = nullptr;
          c->monoGenerateData = nullptr;
          c->stop = nullptr;
          c->stopData = nullptr;
          break;
      }
    }
    return;
  }
  SoundChannel* c = ChannelAt(control, index);
  if (!c) return;
  switch (opcode) {
    case kSoundOpStart:
      c->paused.store(0, std::memory_order_relaxed);
      c->step = SoundStepForRate(control, c->rate.load(std::memory_order_relaxed));
      c->volume = c->baseVolume;
      // The pending bit goes away on the same thread that sets the position just below, so the
      // mask SoundMix publishes later sees the channel through its position instead.
      control->startPendingMask.fetch_and(~(1u << index), std::memory_order_acq_rel);
      c->position = reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(args[0]));
      c->end = reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(args[1]));
      // The count is of plays: 1 plays once, 2 loops once and then stops. 0 means forever, kept in
      // a flag of its own because a countdown also reaches 0.
      c->repeatsLeft = static_cast<int32_t>(args[2]);
      c->repeatForever = args[2] == 0;
      c->loopStart = reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(args[3]));
      c->fraction = 0;
      c->heldSample = 0;
      c->heldFlag = 0;
      break;
    case kSoundOpStop: StopChannel(c); break;
    case kSoundOpVolume:
      c->baseVolume = c->volume = static_cast<int16_t>(args[0]);
      break;
    case kSoundOpPause: c->paused.store(1, std::memory_order_relaxed); break;
    case kSoundOpResume: c->paused.store(0, std::memory_order_relaxed); break;
    // Only the step changes; position and fraction stay, so the sound carries on from the same
    // point at the new pitch.
    case kSoundOpRate: c->step = SoundStepForRate(control, static_cast<int32_t>(args[0])); break;
    case kSoundOpEndCallback:
      c->endSample = reinterpret_cast<SoundEndSampleFn>(static_cast<uintptr_t>(args[0]));
      c->endSampleData = reinterpret_cast<void*>(static_cast<uintptr_t>(args[1]));
      break;
    case kSoundOpMonoGenerate:
      c->monoGenerate = reinterpret_cast<SoundGenerateFn>(static_cast<uintptr_t>(args[0]));
      c->monoGenerateData = reinterpret_cast<void*>(static_cast<uintptr_t>(args[1]));
      break;
    case kSoundOpStereoGenerate:
      c->stereoGenerate = reinterpret_cast<SoundGenerateFn>(static_cast<uintptr_t>(args[0]));
      c->stereoGenerateData = reinterpret_cast<void*>(static_cast<uintptr_t>(args[1]));
      break;
    case kSoundOpStopCallback:
      c->stop = reinterpret_cast<SoundStopFn>(static_cast<uintptr_t>(args[0]));
      c->stopData = reinterpret_cast<void*>(static_cast<uintptr_t>(args[1]));
      break;
    default: break;
  }
}

void SoundApplyDeferred(SoundControl* control) {
  // A few rounds: a callback run by a deferred command may defer more (a stop callback that
  // starts the next sound); a chain that never ends is cut rather than looping here.
  for (int round = 0; round < 8 && control->deferredWords > 0; round++) {
    uint32_t words[kSoundDeferredWords];
    int count = control->deferredWords;
    // The batch is copied out and the store emptied first, since applying a command may run a stop
    // callback that defers more commands into the same array.
    memcpy(words, control->deferred, static_cast<size_t>(count) * sizeof(uint32_t));
    control->deferredWords = 0;
    for (int i = 0; i < count;) {
      uint32_t head = words[i];
      int n = SoundOpcodeArgCount(head >> 16);
      SoundApplyCommand(control, head, &words[i + 1]);
      // A record takes the head, its n arguments and one further word that is skipped here, so a
      // start occupies 6 words.
      i += n + 2;
    }
  }
  // Whatever is still queued after the eighth round is dropped.
  control->deferredWords = 0;
}

void SoundDrainCommands(SoundControl* control) {
  SoundRingDrain(&control->ring, SoundOpcodeArgCount, SoundApplyCommand, control);
  // Runs after the ring, so commands deferred by stop callbacks during the drain take effect
  // before mixing begins.
  SoundApplyDeferred(control);
}

int SoundChannelEndReached(SoundControl* control, SoundChannel* channel, int16_t* buffer,
                           int framesLeft, int accumulate, int stereo) {
  (void)control;
  // Endless channels are held at -1, which matches neither the 0 that stops a channel below nor
  // the 1 that marks the last play in SoundResample.
  if (channel->repeatForever) channel->repeatsLeft = -1;
  else if (channel->repeatsLeft != 0) channel->repeatsLeft--;
  // A generator does not move the position itself, so its end is placed exactly on the data's end
  // and no overshoot is carried over.
  if (channel->monoGenerate || channel->stereoGenerate) channel->position = channel->end;
  // -1: stopped on the last sample, which is held for the interpolation into the loop.
  ptrdiff_t over = channel->position - channel->end;
  if (!channel->endSample) {
    if (channel->repeatsLeft == 0) {
      // The position is cleared before the callback here. The unwritten rest of the buffer is
      // silenced only in overwrite mode; when accumulating it holds other channels' sound.
      channel->position = nullptr;
      CallStop(channel);
      if (!accumulate) ZeroFrames(buffer, framesLeft, stereo);
      return 0;
    }
    ptrdiff_t loop = channel->end - channel->loopStart;
    // A step above unity can jump past the end, and the excess carries into the loop to keep the
    // pitch steady: 3 samples past the end resumes at loopStart + 3. The modulo covers loops
    // shorter than the jump.
    channel->position = channel->loopStart + (over > 0 && loop > 0 ? over % loop : 0);
    if (over >= 0) channel->heldFlag = 0;
    return 1;
  }
  SoundEndSampleInfo info = {channel->index, channel->repeatsLeft, nullptr, 0};
  // With a callback installed, its return value alone decides whether play goes on; the repeat
  // count is only passed to it for information.
  if (!CallEndSample(channel->endSample, &info, channel->endSampleData)) {
    CallStop(channel);
    channel->position = nullptr;
    if (!accumulate) ZeroFrames(buffer, framesLeft, stereo);
    return 0;
  }
  if (info.newSamples && info.newSampleCount > 0) {
    channel->loopStart = info.newSamples + (over > 0 ? over % info.newSampleCount : 0);
    channel->end = info.newSamples + info.newSampleCount;
    channel->position = channel->loopStart;
  } else {
    ptrdiff_t loop = channel->end - channel->loopStart;
    channel->position = channel->loopStart + (over > 0 && loop > 0 ? over % loop : 0);
  }
  if (over >= 0) channel->heldFlag = 0;
  return 1;
}

// Position and fraction work in locals and are written back on every exit, so the phase continues
// across buffers and loop points. It stops early at the data's end and leaves the choice of
// looping or stopping to SoundChannelEndReached.
int SoundResample(SoundChannel* channel, int16_t* buffer, int frames, int accumulate, int* ended) {
  const int16_t* pos = channel->position;
  const int16_t* end = channel->end;
  int32_t f = static_cast<int32_t>(channel->fraction);
  int32_t step = static_cast<int32_t>(channel->step);
  int32_t v = channel->volume;
  int more_plays = channel->repeatsLeft != 1;
  int produced = 0;
  *ended = 0;
  while (produced < frames) {
    ptrdiff_t remaining = end - pos;
    int32_t a, b;
    // The held sample is the last one before a loop and pos already points at the loop's first, so
    // the pair interpolates across the join.
    if (channel->heldFlag && remaining >= 1) {
      a = channel->heldSample;
      b = pos[0];
    } else if (remaining >= 2) {
      channel->heldFlag = 0;
      a = pos[0];
      b = pos[1];
    } else if (remaining == 1 && !more_plays) {
      // On the last play nothing follows the final sample, so it fades towards 0 instead of being
      // held.
      a = pos[0];
      b = 0;
    } else {
      channel->heldFlag = 0;
      if (remaining == 1) {
        channel->heldSample = pos[0];
        channel->heldFlag = 1;
      }
      *ended = 1;
      break;
    }
    // With a = 100, b = 200 and f = 0x800 the interpolated value is 150, and a volume of 128 out
    // of 256 makes it 75.
    Put(&buffer[produced], (v * (a + ((f * (b - a)) >> 12))) >> 8, accumulate);
    produced++;
    // A step of 0x1800 from fraction 0 advances 1 sample and leaves 0x800; the next pass reaches
    // 0x2000 and advances 2.
    f += step;
    int32_t advance = f >> 12;
    f &= 0xFFF;
    if (channel->heldFlag) {
      if (advance) {
        channel->heldFlag = 0;
        // The held sample stands one place before pos, so leaving it uses up one sample of the
        // advance.
        pos += advance - 1;
      }
    } else {
      pos += advance;
    }
  }
  channel->position = pos;
  channel->fraction = static_cast<uint32_t>(f);
  return produced;
}

int SoundMixChannel(SoundControl* control, SoundChannel* channel, int16_t* buffer, int frames,
                    int accumulate, int stereo) {
  // Returning 0 tells SoundMix that the buffer is untouched, so the next channel still overwrites
  // instead of adding to stale data.
  if (channel->paused.load(std::memory_order_relaxed)) return 0;
  int mark = 0;
  if (!on_application_thread) StackSwitchSetForeignMark(&mark);
  SoundGenerateFn generate = stereo ? channel->stereoGenerate : channel->monoGenerate;
  void* data = stereo ? channel->stereoGenerateData : channel->monoGenerateData;
  int left = frames;
  int16_t* out = buffer;
  if (generate) {
    while (left > 0 && channel->position) {
      ptrdiff_t remaining = channel->end - channel->position;
      SoundGenerateInfo info = {channel->index, out, left, accumulate, channel->position,
                                static_cast<int32_t>(remaining > 0 ? remaining : 0), 0, 0,
                                static_cast<uint8_t>(stereo)};
      int got = CallGenerate(generate, &info, data);
      if (got < 0) got = 0;
      // The callback's count is forced into 0 .. left, since out and left move by it and later
      // writes depend on them.
      if (got > left) got = left;
      out += got * (stereo ? 2 : 1);
      left -= got;
      if (info.endFlag && !SoundChannelEndReached(control, channel, out, left, accumulate, stereo)) {
        left = 0;
        break;
      }
      // No frames: its data has ended for this buffer.
      if (got == 0) break;
    }
    if (left > 0 && !accumulate) ZeroFrames(out, left, stereo);
  } else if (channel->step == kSoundStepUnity) {
    while (left > 0) {
      ptrdiff_t avail = channel->end - channel->position;
      int n = avail <= 0 ? 0 : (avail < left ? static_cast<int>(avail) : left);
      int32_t v = channel->volume;
      const int16_t* src = channel->position;
      if (v == 0) {
        // A silent channel still moves its position below, so it keeps time and reaches its end as
        // an audible one would.
        if (!accumulate) ZeroFrames(out, n, 0);
      } else {
        for (int i = 0; i < n; i++) Put(&out[i], (src[i] * v) >> 8, accumulate);
      }
      channel->position += n;
      out += n;
      left -= n;
      if (channel->position >= channel->end &&
          !SoundChannelEndReached(control, channel, out, left, accumulate, 0)) {
        // A stop callback may have started the next sound: it plays on in this buffer.
        SoundApplyDeferred(control);
        // A next sound that needs resampling cannot go on in this loop; it waits for the next mix,
        // and the rest of this buffer keeps what the end handling left there.
        if (!channel->position || channel->step != kSoundStepUnity) break;
      }
    }
  } else {
    while (left > 0) {
      int ended = 0;
      int got = SoundResample(channel, out, left, accumulate, &ended);
      out += got;
      left -= got;
      if (ended) {
        if (!SoundChannelEndReached(control, channel, out, left, accumulate, 0)) {
          channel->heldFlag = 0;
          if (!accumulate) ZeroFrames(out, left, 0);
          SoundApplyDeferred(control);
          if (!channel->position || channel->step == kSoundStepUnity) break;
        }
      } else if (got == 0) {
        break;
      }
    }
  }
  // Picks up commands from callbacks that did not stop the channel, such as a generator's.
  SoundApplyDeferred(control);
  return 1;
}

int SoundMixPrepare(void* context, int frames) {
  SoundControl* control = static_cast<SoundControl*>(context);
  if (frames <= 0) return 1;
  // Only a stereo mix uses the scratch.
  if (!control->stereo.load(std::memory_order_relaxed)) return 0;
  uint32_t bytes = static_cast<uint32_t>(frames) * 2;
  // The scratch only grows. Its pointer and size change together after a successful allocation, so
  // the recorded size matches the block.
  if (control->scratchBytes >= bytes) return 0;
  void* grown = n7qReallocOS(control->scratch, bytes, 1);
  if (!grown) return 1;
  control->scratch = static_cast<int16_t*>(grown);
  control->scratchBytes = bytes;
  return 0;
}

void SoundMix(SoundControl* control, int16_t* buffer, int frames) {
  int count = control->channelCount;
  int wrote = 0;
  if (!control->stereo.load(std::memory_order_relaxed)) {
    // Until wrote is set a channel overwrites, and later ones add, which saves clearing the buffer
    // first. Slots run downwards, so a sound started by a callback in a lower slot can still join
    // this pass.
    for (int i = count - 1; i >= 0; i--) {
      SoundChannel* c = control->channels[i];
      if (!c || !c->position) continue;
      if (SoundMixChannel(control, c, buffer, frames, wrote, 0)) wrote = 1;
    }
    if (!wrote) ZeroFrames(buffer, frames, 0);
  } else {
    // In pieces of the scratch's size, which was fixed when the output opened: growing it
    // here could end in an out-of-memory report on the audio thread.
    int capacity = static_cast<int>(control->scratchBytes / 2);
    if (capacity <= 0) ZeroFrames(buffer, frames, 1);
    for (int done = 0; capacity > 0 && done < frames;) {
      // With room for 400 frames, a request for 1000 is mixed as 400, 400 and 200.
      int n = frames - done < capacity ? frames - done : capacity;
      int16_t* out = buffer + 2 * done;
      int16_t* scratch = control->scratch;
      ZeroFrames(scratch, n, 0);
      ZeroFrames(out, n, 1);
      int wrote_out = 0, wrote_scratch = 0;
      for (int i = count - 1; i >= 0; i--) {
        SoundChannel* c = control->channels[i];
        if (!c || !c->position) continue;
        // Stereo generators write straight to the output; the other channels share the mono
        // scratch, which is copied to both sides afterwards.
        if (c->stereoGenerate) {
          if (SoundMixChannel(control, c, out, n, wrote_out, 1)) wrote_out = 1;
        } else if (SoundMixChannel(control, c, scratch, n, wrote_scratch, 0)) {
          wrote_scratch = 1;
        }
      }
      if (wrote_scratch) {
        for (int j = 0; j < n; j++) {
          Put(&out[2 * j], scratch[j], wrote_out);
          Put(&out[2 * j + 1], scratch[j], wrote_out);
        }
      }
      if (wrote_out || wrote_scratch) wrote = 1;
      done += n;
    }
    // From here frames counts single samples, so the master volume loop covers left and right
    // alike.
    frames *= 2;
  }
  int32_t master = control->masterVolume.load(std::memory_order_relaxed);
  if (wrote) {
    if (master == 0) ZeroFrames(buffer, frames, 0);
    else if (master != kSoundUnityVolume)
      for (int i = 0; i < frames; i++) buffer[i] = static_cast<int16_t>((buffer[i] * master) >> 8);
  }
  uint32_t still = 0;
  for (int i = 0; i < count; i++)
    if (control->channels[i] && control->channels[i]->position) still |= 1u << i;
  // Starts still waiting in the ring are merged in, so a sound just requested does not read as
  // finished. Paused channels count as playing because they keep their position.
  control->playingMask.store(still | control->startPendingMask.load(std::memory_order_acquire),
                             std::memory_order_release);
}

void SoundRender(void* context, int16_t* buffer, int frames) {
  SoundControl* control = static_cast<SoundControl*>(context);
  on_audio_thread = 1;
  SoundDrainCommands(control);
  if (buffer && frames > 0) SoundMix(control, buffer, frames);
  on_audio_thread = 0;
}

// The flag must be set before SoundRender, as callbacks can run as early as the drain.
void SoundRenderCatchUp(void* context, int16_t* buffer, int frames) {
  on_application_thread = 1;
  SoundRender(context, buffer, frames);
  on_application_thread = 0;
}
