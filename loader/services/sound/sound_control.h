// The Sound module's shared objects: the control block, the channels, the records handed to
// application callbacks, the ring opcodes, and the mixer's entry points. Fields that both the
// application side and the audio thread touch outside the ring are atomic.
#pragma once

#include <stdint.h>

#include <atomic>

#include "n7q_abi.h"
#include "sound/sound_ring.h"

constexpr int kSoundChannelSlots = 32;
constexpr int kSoundChannelCount = 24;
constexpr int kSoundUnityVolume = 256;
constexpr int kSoundMaxRate = 0x40000;
constexpr int kSoundDefaultChannelRate = 11000;
// 4.12 fixed point: the step of a channel at the output rate.
constexpr int kSoundStepUnity = 0x1000;
constexpr int kSoundStepMax = 0xFFFF;

enum SoundOpcode : uint32_t {
  kSoundOpStart = 0,             // start, end, repeat count, loop start
  kSoundOpStop = 1,
  kSoundOpStopAll = 2,
  kSoundOpVolume = 3,            // volume
  kSoundOpMasterVolume = 4,
  kSoundOpPause = 6,
  kSoundOpResume = 7,
  kSoundOpPauseAll = 8,
  kSoundOpResumeAll = 9,
  kSoundOpRate = 10,             // rate
  kSoundOpEndCallback = 11,      // function, user data
  kSoundOpMonoGenerate = 12,     // function, user data
  kSoundOpStereoGenerate = 13,   // function, user data
  kSoundOpStopCallback = 14,     // function, user data
  kSoundOpClearCallbacks = 18,
};

// Handed to end-of-sample and stop callbacks (an application interface: 32-bit words).
struct SoundEndSampleInfo {
  int32_t channel;
  int32_t repeatsLeft;
  const int16_t* newSamples;  // an end-of-sample callback may hand new samples here
  int32_t newSampleCount;
};

// Handed to generate callbacks (an application interface).
struct SoundGenerateInfo {
  int32_t channel;
  int16_t* output;       // interleaved left/right for the stereo callback
  int32_t frames;
  int32_t accumulate;    // 1 add to the output, 0 overwrite it
  const int16_t* position;
  int32_t remaining;     // samples from the position to the channel's end
  int32_t reserved;
  uint8_t endFlag;       // set by the callback when its data has ended
  uint8_t stereo;
};

typedef int (N7Q_APPCALL* SoundEndSampleFn)(SoundEndSampleInfo* info, void* user);
typedef void (N7Q_APPCALL* SoundStopFn)(SoundEndSampleInfo* info, void* user);
typedef int (N7Q_APPCALL* SoundGenerateFn)(SoundGenerateInfo* info, void* user);

struct SoundChannel {
  SoundEndSampleFn endSample;
  void* endSampleData;
  SoundGenerateFn monoGenerate;
  void* monoGenerateData;
  SoundGenerateFn stereoGenerate;
  void* stereoGenerateData;
  void* stopData;
  SoundStopFn stop;
  int16_t requestedVolume;  // application side, answered by property 3
  int32_t index;
  int16_t baseVolume;       // audio side
  const int16_t* position;  // next sample; null = idle
  const int16_t* loopStart;
  const int16_t* end;       // one past the last sample
  int32_t repeatsLeft;
  uint32_t fraction;        // 12 bits
  uint32_t step;            // 4.12
  int16_t volume;           // effective volume
  int16_t heldSample;
  int16_t heldFlag;
  std::atomic<int16_t> paused;  // written by the audio thread, read by queries
  int32_t userField;            // application side only
  std::atomic<int32_t> rate;    // written by the application side, read at a start
  int32_t repeatForever;
};

// Commands the audio thread gives itself (a callback starting the next sound): they are kept
// here and applied after the callback instead of entering the ring, which has one producer.
constexpr int kSoundDeferredWords = 96;

struct SoundControl {
  SoundChannel* channels[kSoundChannelSlots];
  std::atomic<uint32_t> playingMask;
  std::atomic<uint32_t> startPendingMask;
  std::atomic<int32_t> masterVolume;
  std::atomic<int32_t> rateFactor;  // 0x100000 / output rate
  std::atomic<int32_t> outputRate;
  std::atomic<uint8_t> stereo;
  int32_t channelCount;
  SoundGenerateFn stereoGenerateRecord;
  SoundGenerateFn monoGenerateRecord;
  int32_t defaultRate;
  int16_t* scratch;         // mono mix for stereo output, sized when the output opens
  uint32_t scratchBytes;
  SoundCommandRing ring;
  uint32_t deferred[kSoundDeferredWords];  // audio thread only
  int32_t deferredWords;
};

// Argument words of an opcode (0 for the unknown ones).
int SoundOpcodeArgCount(uint32_t opcode);
// The 4.12 step of a rate: unity at the output rate, else (factor x rate) >> 8 within 1 .. 0xFFFF.
uint32_t SoundStepForRate(const SoundControl* control, int32_t rate);

// The fill function the host's audio thread calls: drains the ring, then mixes frames into
// buffer (2 x frames samples in stereo); a null buffer only drains.
void SoundRender(void* control, int16_t* buffer, int frames);
// The same on the application's thread while no output runs (the host's catch-up): callbacks
// go through the call gate and the stack is not marked foreign.
void SoundRenderCatchUp(void* control, int16_t* buffer, int frames);
// Sizes the stereo scratch for renders of up to frames frames (on the opening thread), when
// the output being opened is stereo (the control's stereo flag); 0 / 1.
int SoundMixPrepare(void* control, int frames);
// Applies the queued commands.
void SoundDrainCommands(SoundControl* control);
void SoundMix(SoundControl* control, int16_t* buffer, int frames);
// 0 for a paused channel (nothing written), else 1.
int SoundMixChannel(SoundControl* control, SoundChannel* channel, int16_t* buffer, int frames,
                    int accumulate, int stereo);
// Frames produced; *ended set when the data ended.
int SoundResample(SoundChannel* channel, int16_t* buffer, int frames, int accumulate, int* ended);
// 1 to continue playing, 0 when the channel stopped.
int SoundChannelEndReached(SoundControl* control, SoundChannel* channel, int16_t* buffer,
                           int framesLeft, int accumulate, int stereo);
// Applies one command as the ring's consumer does.
void SoundApplyCommand(void* control, uint32_t head, const uint32_t* args);
// 1 on the audio thread while it renders (where commands are deferred).
int SoundOnAudioThread();
// Applies the commands deferred by callbacks.
void SoundApplyDeferred(SoundControl* control);
