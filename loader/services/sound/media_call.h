// What the Audio and Video modules share inside a call: the calling thread's media-call flag,
// set for the length of a host media operation (a video-stopped event raised meanwhile is
// then dispatched at once), the refusal that records an error and returns a result, and the
// volume rules.
#pragma once

#include <stdint.h>

#include "error_state.h"

// Sets the flag for a scope; a nested scope leaves it set for the outer one.
struct MediaCallScope {
  MediaCallScope() : state(ThreadRuntimeStateGet()) {
    if (state) {
      saved = state->mediaCallFlag;
      state->mediaCallFlag = 1;
    }
  }
  ~MediaCallScope() {
    if (state) state->mediaCallFlag = saved;
  }
  MediaCallScope(const MediaCallScope&) = delete;
  MediaCallScope& operator=(const MediaCallScope&) = delete;
  ThreadRuntimeState* state;
  uint8_t saved = 0;
};

// Records (device, code, level 1) and returns result.
inline int MediaRefuse(uint32_t device, int32_t code, int result) {
  SetError(device, code, kErrorLevelRejected);
  return result;
}

enum : int { kMediaUnityVolume = 256, kMediaFullScale = 100 /* percent */ };

// A volume the application sets: 256 and above give 256, negative values 0.
inline int MediaClampVolume(int value) {
  if (value >= kMediaUnityVolume) return kMediaUnityVolume;
  return value < 0 ? 0 : value;
}

// The volume the host's player applies: volume x scale percent, toward zero. Settings can be
// any 32-bit numbers: the product is taken in 64 bits and the result kept within 32.
inline int32_t MediaEffectiveVolume(int32_t scalePercent, int32_t volume) {
  int64_t effective = static_cast<int64_t>(scalePercent) * volume / kMediaFullScale;
  if (effective > INT32_MAX) return INT32_MAX;
  return effective < INT32_MIN ? INT32_MIN : static_cast<int32_t>(effective);
}
