// The loop both hosts' pump benchmarks time: one host step and one zero sleep slice per call
// (what a yield of 0 ms costs the host), with an empty queue and with 100 messages posted
// before each call; best of 3 passes of about 0.3 s each.
#pragma once

#include <stdint.h>
#include <time.h>

#include "host/host_yield.h"

namespace pump_bench {

inline double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Calls per second; post(n) puts n messages into the host's queue first.
template <typename Post>
double CallsPerSecond(int posted, Post post) {
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    int64_t calls = 0;
    double start = Seconds(), now = start;
    while (now - start < 0.3) {
      for (int i = 0; i < 64; ++i) {
        if (posted) post(posted);
        HostPollEvents(0);
        HostSleepSlice(0, 0);
      }
      calls += 64;
      now = Seconds();
    }
    double rate = static_cast<double>(calls) / (now - start);
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace pump_bench
