// Sound recording extension. Start, stop and the properties run on application threads; the
// host's reader thread delivers blocks, and with them calls the application's callback,
// without the application lock. The settings change only while idle, so the reader thread
// reads them without a lock; the recording byte is touched from both and is atomic.
#include "sound/sound_record.h"

#include "bridge/stack_switch.h"
#include "error_state.h"
#include "host/host_record.h"
#include "host/host_sound.h"
#include "host/host_traits.h"
#include "host/host_upcalls.h"
#include "sound/sound_control.h"

namespace {

enum : int {
  kDefaultFrequency = 44100,
  kBlockSamples = 256,
  kVolumeMin = -32768,  // the resampler keeps a 16-bit volume
  kVolumeMax = 32767,
};

// The resampler's part of a channel: what is kept between deliveries.
struct RecordResampler {
  uint32_t fraction;  // 12 bits
  uint32_t step;      // 4.12
  int32_t volume;
  int16_t heldSample;
  int16_t heldFlag;
};

struct RecordGlobals {
  uint8_t recording;  // atomic: the callback may stop the recording on the reader thread
  uint8_t stereo;
  int32_t frequency;
  int32_t volume;
  SoundRecordCallback callback;
  void* user;
  RecordResampler resampler;
};
static_assert(sizeof(void*) != 4 || sizeof(RecordGlobals) <= kSoundRecordExtGlobalsBytes,
              "the globals the registry gives the extension");

// The registry makes them at the first lookup, before SoundRecordInit; NULL before that.
RecordGlobals* Globals() { return static_cast<RecordGlobals*>(ExtApiGetGlobals(kSoundRecordExtId)); }

int Recording(const RecordGlobals* g) { return __atomic_load_n(&g->recording, __ATOMIC_ACQUIRE); }
void SetRecording(RecordGlobals* g, int on) {
  __atomic_store_n(&g->recording, static_cast<uint8_t>(on ? 1 : 0), __ATOMIC_RELEASE);
}

int Fail(int32_t code, int result) {
  ExtApiSetError(kSoundRecordExtId, code, kErrorLevelRejected);
  return result;
}

int32_t Clamp(int64_t v, int32_t low, int32_t high) {
  return static_cast<int32_t>(v < low ? low : v > high ? high : v);
}

}  // namespace

int SoundRecordInit() {
  RecordGlobals* g = Globals();
  if (!g) return 1;
  *g = RecordGlobals{};
  g->stereo = 0;
  g->volume = kSoundUnityVolume;
  g->frequency = kDefaultFrequency;
  return 0;
}

void SoundRecordTerminate() {
  // Stopping while idle is no error of the application's.
  InternalCallScope internal;
  n7qSoundRecordStop();
}

N7Q_APPCALL int SoundRecordReserved() { return 0; }
N7Q_APPCALL int32_t SoundRecordGetError() { return ExtApiGetError(kSoundRecordExtId); }

N7Q_APPCALL int n7qSoundRecordGetInt(int property) {
  const RecordGlobals* g = Globals();
  if (!g) return -1;
  switch (property) {
    case kSoundRecordPropRecording: return Recording(g);
    case kSoundRecordPropVolume: return g->volume;
    case kSoundRecordPropStereo: return g->stereo;
    case kSoundRecordPropFrequency: return g->frequency;
    case kSoundRecordPropAvailable: return 1;
    default: return Fail(kSoundRecordErrBadArgument, -1);
  }
}

N7Q_APPCALL int n7qSoundRecordSetInt(int property, int value) {
  RecordGlobals* g = Globals();
  if (!g) return 1;
  if (property < kSoundRecordPropRecording || property > kSoundRecordPropAvailable)
    return Fail(kSoundRecordErrBadArgument, 1);
  if (Recording(g)) return Fail(kSoundRecordErrWrongState, 1);
  switch (property) {
    case kSoundRecordPropVolume: g->volume = value; return 0;
    case kSoundRecordPropStereo: g->stereo = value != 0 ? 1 : 0; return 0;
    case kSoundRecordPropFrequency:
      // The resampler's step divides by it.
      if (value <= 0) return Fail(kSoundRecordErrBadArgument, 1);
      g->frequency = value;
      return 0;
    default: return Fail(kSoundRecordErrBadArgument, 1);
  }
}

N7Q_APPCALL int n7qSoundRecordStart(SoundRecordCallback callback, void* user) {
  RecordGlobals* g = Globals();
  if (!g) return 1;
  if (Recording(g)) return Fail(kSoundRecordErrWrongState, 1);
  if (!callback) return Fail(kSoundRecordErrBadArgument, 1);
  g->callback = callback;
  g->user = user;
  g->resampler.fraction = 0;
  // Set before the reader thread runs, so that its callback may already stop the recording.
  SetRecording(g, 1);
  if (HostTraitsGet()->soundRecord->start() != 0) {
    SetRecording(g, 0);
    return 1;
  }
  return 0;
}

N7Q_APPCALL int n7qSoundRecordStop() {
  RecordGlobals* g = Globals();
  if (!g) return 1;
  if (!Recording(g)) {
    // A recording its own callback stopped still has a reader thread to wait for (the host
    // does not wait on the reader thread itself): once this returns, no callback runs.
    HostTraitsGet()->soundRecord->stop();
    return Fail(kSoundRecordErrWrongState, 1);
  }
  SetRecording(g, 0);
  return HostTraitsGet()->soundRecord->stop() != 0 ? 1 : 0;
}

void SoundRecordRequested(int* stereo, int* frequency) {
  const RecordGlobals* g = Globals();
  if (!g) return;
  *stereo = g->stereo;
  *frequency = g->frequency;
}

void SoundRecordGranted(int stereo, int frequency) {
  RecordGlobals* g = Globals();
  if (!g) return;
  g->stereo = stereo != 0 ? 1 : 0;
  if (frequency > 0) g->frequency = frequency;
}

void SoundRecordDeliver(const int16_t* samples, int count, int, int deviceRate, int applyVolume) {
  int mark = 0;
  StackSwitchSetForeignMark(&mark);
  RecordGlobals* g = Globals();
  if (!g) return;
  SoundRecordCallback callback = g->callback;
  if (!callback || count < 0) return;
  if (deviceRate == g->frequency && (!applyVolume || g->volume == kSoundUnityVolume)) {
    SoundRecordInfo info = {samples, count, 0};
    callback(&info, g->user);
    return;
  }
  RecordResampler& r = g->resampler;
  r.step = deviceRate == g->frequency
               ? kSoundStepUnity
               : static_cast<uint32_t>(Clamp(static_cast<int64_t>(deviceRate) * kSoundStepUnity / g->frequency, 1,
                                             kSoundStepMax));
  // A volume beyond the resampler's 16 bits saturates rather than wraps.
  r.volume = applyVolume ? Clamp(g->volume, kVolumeMin, kVolumeMax) : kSoundUnityVolume;
  SoundChannel channel{};
  channel.position = samples;
  channel.loopStart = samples;
  channel.end = samples + count;
  channel.repeatsLeft = 0;
  channel.fraction = r.fraction;
  channel.step = r.step;
  channel.volume = static_cast<int16_t>(r.volume);
  channel.heldSample = r.heldSample;
  channel.heldFlag = r.heldFlag;
  int16_t block[kBlockSamples];
  int ended = 0;
  while (!ended) {
    int produced = SoundResample(&channel, block, kBlockSamples, 0, &ended);
    if (produced <= 0) break;
    SoundRecordInfo info = {block, produced, 0};
    callback(&info, g->user);
  }
  r.fraction = channel.fraction;
  r.heldSample = channel.heldSample;
  r.heldFlag = channel.heldFlag;
}

void SoundRecordPoll() {
  if (!ExtApiIsInitialised(kSoundRecordExtId)) return;
  if (void (*poll)() = HostTraitsGet()->soundRecord->poll) poll();
}

#define N7Q_SOUND_RECORD_EXT_ENTRIES(X)                                                       \
  X(SoundRecordReserved, 0) X(SoundRecordGetError, 0) X(n7qSoundRecordGetInt, 0) X(n7qSoundRecordSetInt, 0) \
  X(n7qSoundRecordStart, 0) X(n7qSoundRecordStop, 0)
N7Q_EXT_TABLE(kSoundRecordExtTable, N7Q_SOUND_RECORD_EXT_ENTRIES);
