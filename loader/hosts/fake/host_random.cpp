// Fake random roles for the 32-bit x86 test build: the words a test queues, then a fixed
// sequence.
#include "host/host_random.h"

#include "host_fake_control.h"

namespace n7q_test {
std::vector<uint32_t> random_words;
int random_calls = 0;
}  // namespace n7q_test

namespace {
uint32_t random_state = 0x9E3779B9u;
}  // namespace

using namespace n7q_test;

// The queued words first, then a xorshift sequence (never 0).
uint32_t HostRandomWord() {
  random_calls++;
  if (!random_words.empty()) {
    uint32_t word = random_words.front();
    random_words.erase(random_words.begin());
    return word;
  }
  random_state ^= random_state << 13;
  random_state ^= random_state >> 17;
  random_state ^= random_state << 5;
  return random_state;
}
