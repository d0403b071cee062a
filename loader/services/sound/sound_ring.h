// The command ring between the Sound API (one producer: the application side) and the mixer
// (one consumer: the host's audio thread). No lock: the words of a command are stored before
// the write index moves (release), and the consumer reads the write index once per drain
// (acquire) before it reads any word; the read index goes back the same way.
#pragma once

#include <stdint.h>

#include <atomic>

constexpr uint32_t kSoundRingWords = 256;
constexpr uint32_t kSoundRingTerminator = 0x12345678u;
// The most argument words a command carries.
constexpr int kSoundRingMaxArgs = 4;

struct SoundCommandRing {
  uint32_t words[kSoundRingWords];
  std::atomic<uint32_t> readIndex;   // written only by the consumer
  std::atomic<uint32_t> writeIndex;  // written only by the producer
};

// Head word of a command.
inline uint32_t SoundRingHead(uint32_t opcode, uint32_t channel) { return (opcode << 16) | channel; }

// Producer: stores head, the count argument words and the terminator when they fit, then
// publishes them; 1 stored / 0 no room (nothing stored). One word always stays unused, and a
// command that wraps past the last word needs one word more.
int SoundRingTryWrite(SoundCommandRing* ring, uint32_t head, const uint32_t* args, int count);

// Consumer: applies every command published when the drain starts, in order. For each, the
// argument words are read by the opcode's count from argCount (so an argument equal to the
// terminator is still an argument), then words are skipped up to the terminator. The read
// index is published after each command, so a waiting producer sees room at once.
typedef void (*SoundRingApply)(void* context, uint32_t head, const uint32_t* args);
typedef int (*SoundRingArgCount)(uint32_t opcode);
void SoundRingDrain(SoundCommandRing* ring, SoundRingArgCount argCount, SoundRingApply apply,
                    void* context);

// 1 when no command is waiting (either side may ask).
int SoundRingEmpty(const SoundCommandRing* ring);
