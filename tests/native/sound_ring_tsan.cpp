// The Sound command ring in a native build under ThreadSanitizer (the 32-bit test build has
// no ThreadSanitizer): one producer thread writes random commands, some of whose arguments
// equal the terminator; one consumer thread drains. Every command must arrive whole and in
// order across many wraps, and the sanitizer must see no race.
#include <stdio.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "../support/bounded_wait.h"
#include "sound/sound_ring.h"

namespace {

// Argument counts 0-4 by opcode, as the Sound opcodes have.
int ArgCount(uint32_t opcode) { return static_cast<int>(opcode % 5); }

struct Checker {
  const std::vector<uint32_t>* expected;
  size_t at = 0;
  long commands = 0, bad = 0;
};

void Check(void* context, uint32_t head, const uint32_t* args) {
  Checker* c = static_cast<Checker*>(context);
  int n = ArgCount(head >> 16);
  if (c->at + n + 1 > c->expected->size() || (*c->expected)[c->at] != head) {
    c->bad++;
    return;
  }
  for (int i = 0; i < n; i++)
    if ((*c->expected)[c->at + 1 + i] != args[i]) c->bad++;
  c->at += n + 1;
  c->commands++;
}

}  // namespace

int main() {
  std::mt19937 random(3);
  std::vector<uint32_t> expected;
  std::vector<int> sizes;
  for (int i = 0; i < 200000; i++) {
    uint32_t opcode = random() % 20;
    expected.push_back((opcode << 16) | (random() % 24));
    for (int a = 0; a < ArgCount(opcode); a++)
      expected.push_back(random() % 3 == 0 ? kSoundRingTerminator : random());
    sizes.push_back(ArgCount(opcode));
  }
  static SoundCommandRing ring{};
  Checker checker{&expected};
  std::atomic<int> done{0};
  std::thread consumer([&] {
    while (!done.load(std::memory_order_acquire) || !SoundRingEmpty(&ring))
      SoundRingDrain(&ring, ArgCount, Check, &checker);
  });
  size_t at = 0;
  for (int n : sizes) {
    if (!PollUntil("room in the ring", [&] { return SoundRingTryWrite(&ring, expected[at], &expected[at + 1], n); })) break;
    at += n + 1;
  }
  done.store(1, std::memory_order_release);
  consumer.join();
  int whole = checker.at == expected.size();
  printf("%ld commands, %ld wrong words, all consumed %d\n", checker.commands, checker.bad, whole);
  return checker.bad == 0 && whole && checker.commands == static_cast<long>(sizes.size()) ? 0 : 1;
}
