// The calling thread's CPU time, which the benchmarks time their passes on: a busy machine
// takes the processor away without counting it against either side.
#pragma once

#include <time.h>

inline double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
