// What the Audio and Video modules share inside a call: the calling thread's media-call flag,
// set for the length of a host media operation (a video-stopped event raised meanwhile is
// then dispatched at once), and the refusal that records an error and returns a result.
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
