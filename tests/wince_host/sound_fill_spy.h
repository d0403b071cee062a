// A fill function for the sound output's tests: records every piece the refill asks for (as
// ring index and count), and writes a tone or a constant into it.
#pragma once

#include <sched.h>
#include <stdint.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "../support/wait_until.h"
#include "media/wince_sound.h"

struct FillPiece {
  uint32_t index;
  int count;
  bool operator==(const FillPiece&) const = default;
};

struct FillSpy {
  std::mutex lock;
  std::vector<FillPiece> pieces;
  int16_t value = 100;
  // A square tone of this period in samples (0: the constant value), continuous over pieces.
  int period = 0;
  uint64_t produced = 0;

  std::vector<FillPiece> Take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<FillPiece> out;
    out.swap(pieces);
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return pieces.size();
  }
};
inline FillSpy fill_spy;

inline void SpyFill(void* context, int16_t* samples, int count) {
  FillSpy* spy = static_cast<FillSpy*>(context);
  std::lock_guard<std::mutex> hold(spy->lock);
  spy->pieces.push_back(FillPiece{static_cast<uint32_t>(samples - SoundRingGet()->ring), count});
  for (int i = 0; i < count; ++i) {
    int16_t v = spy->value;
    if (spy->period > 0) v = (spy->produced++ % spy->period) < static_cast<uint64_t>(spy->period / 2) ? spy->value : -spy->value;
    samples[i] = v;
  }
}

inline SoundFillRecord SpyRecord() { return SoundFillRecord{SpyFill, &fill_spy, nullptr}; }

// Rising zero crossings per second of 22050 Hz samples [from, to), skipping the silent start.
inline double ToneFrequency(const std::vector<int16_t>& s, size_t from, size_t to) {
  while (from < to && s[from] == 0) ++from;
  int rising = 0;
  for (size_t i = from + 1; i < to; ++i) rising += s[i - 1] < 0 && s[i] >= 0;
  return to > from ? rising * 22050.0 / static_cast<double>(to - from) : 0;
}

