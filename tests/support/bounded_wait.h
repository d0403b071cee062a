// The bounded poll under every wait of the tests, without the test library (the thread
// stress scenarios also run in a plain driver). Tests use WaitUntil (wait_until.h).
#pragma once

#include <stdio.h>

#include <chrono>
#include <thread>

// Generous: under qemu on a machine shared by many builds, what takes microseconds alone can
// take seconds. A wait that reaches this has hung; ctest's own time-out is far longer.
constexpr std::chrono::milliseconds kWaitLimit{60000};

// True as soon as condition() holds. False once limit passes first, after printing "timed out
// waiting for <what>". The first polls only yield (a start gate between racing threads opens
// at once); later ones sleep a millisecond to leave a busy machine alone.
template <typename Condition>
bool PollUntil(const char* what, Condition&& condition, std::chrono::milliseconds limit = kWaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (int polls = 0; !condition(); ++polls) {
    if (std::chrono::steady_clock::now() > end) {
      fprintf(stderr, "timed out waiting for %s (%lld ms)\n", what, static_cast<long long>(limit.count()));
      fflush(stderr);
      return false;
    }
    if (polls < 1000) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}
