// Single-producer, single-consumer command ring of the Sound module.
#include "sound/sound_ring.h"

namespace {
// Wrapping by mask works only while the ring size is a power of two.
constexpr uint32_t kMask = kSoundRingWords - 1;
}  // namespace

int SoundRingTryWrite(SoundCommandRing* ring, uint32_t head, const uint32_t* args, int count) {
  uint32_t w = ring->writeIndex.load(std::memory_order_relaxed);
  uint32_t r = ring->readIndex.load(std::memory_order_acquire);
  uint32_t words = static_cast<uint32_t>(count) + 2;
  // One word always stays unused, so equal indices can only mean empty: r == w gives kMask free
  // words.
  uint32_t free_words = (r - w - 1) & kMask;
  // A command running past the end asks for one spare word more than it writes.
  uint32_t needed = (w + words > kSoundRingWords) ? words + 1 : words;
  if (needed > free_words) return 0;
  ring->words[w] = head;
  for (int i = 0; i < count; i++) ring->words[(w + 1 + i) & kMask] = args[i];
  ring->words[(w + words - 1) & kMask] = kSoundRingTerminator;
  // Published last with release order, so the reader never sees a half-written command.
  ring->writeIndex.store((w + words) & kMask, std::memory_order_release);
  return 1;
}

void SoundRingDrain(SoundCommandRing* ring, SoundRingArgCount argCount, SoundRingApply apply,
                    void* context) {
  // Read once, so commands queued during the drain wait for the next one.
  uint32_t end = ring->writeIndex.load(std::memory_order_acquire);
  uint32_t r = ring->readIndex.load(std::memory_order_relaxed);
  while (r != end) {
    uint32_t head = ring->words[r];
    r = (r + 1) & kMask;
    uint32_t args[kSoundRingMaxArgs] = {};
    int count = argCount(head >> 16);
    if (count > kSoundRingMaxArgs) count = kSoundRingMaxArgs;
    for (int i = 0; i < count && r != end; i++) {
      args[i] = ring->words[r];
      r = (r + 1) & kMask;
    }
    // Skips surplus words up to the terminator, so the next pass starts on a head.
    while (r != end) {
      uint32_t word = ring->words[r];
      r = (r + 1) & kMask;
      if (word == kSoundRingTerminator) break;
    }
    // Free the words before applying: the command is copied out, and an apply may call back
    // into the application for a while.
    ring->readIndex.store(r, std::memory_order_release);
    apply(context, head, args);
  }
}

int SoundRingEmpty(const SoundCommandRing* ring) {
  return ring->readIndex.load(std::memory_order_acquire) ==
         ring->writeIndex.load(std::memory_order_acquire);
}
