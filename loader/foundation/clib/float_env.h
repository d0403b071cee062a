// Floating-point helpers shared by the formatter and the number scanner.
#pragma once

#include <stdint.h>

// The 32-bit x86 test build would otherwise compute in 80-bit x87 registers; doing the
// double arithmetic in SSE registers gives the same digits as the ARM build.
#if defined(__i386__)
#define N7Q_DOUBLE_EXACT __attribute__((target("sse2,fpmath=sse")))
#else
#define N7Q_DOUBLE_EXACT
#endif

inline uint64_t DoubleBits(double v) {
  union {
    double d;
    uint64_t u;
  } pun;
  pun.d = v;
  return pun.u;
}

inline double DoubleFromBits(uint64_t u) {
  union {
    double d;
    uint64_t u;
  } pun;
  pun.u = u;
  return pun.d;
}
