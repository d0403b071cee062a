// The loop both hosts' pump benchmarks time: one host step and one zero sleep slice per call
// (what a yield of 0 ms costs the host), with an empty queue and with 100 messages posted
// before each call (the posting counted). One pass runs for about the time it is given.
#pragma once

#include <stdint.h>
#include <time.h>

#include "host/host_poll.h"
#include "host/host_sleep.h"

namespace pump_bench {

inline double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Calls per second over one pass; post(n) puts n messages into the host's queue first.
template <typename Post>
double PassCallsPerSecond(int posted, Post post, double seconds) {
  int64_t calls = 0;
  double start = Seconds(), now = start;
  while (now - start < seconds) {
    for (int i = 0; i < 16; ++i) {
      if (posted) post(posted);
      HostPollEvents(0);
      HostSleepSlice(0, 0);
    }
    calls += 16;
    now = Seconds();
  }
  return static_cast<double>(calls) / (now - start);
}

// The two kinds of pass, as the two halves name them to each other.
enum : char { kEmptyPass = 'e', kPostedPass = 'p', kBreakdown = 'b', kQuit = 'q' };
constexpr double kPassSeconds = 0.25;
constexpr int kPosted = 100;

}  // namespace pump_bench
