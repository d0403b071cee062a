// Floating-point helpers shared by the formatter and the number scanner.
#pragma once

#include <stdint.h>

// N7Q_DOUBLE_EXACT: the attribute that makes double arithmetic exact IEEE on this CPU.
#include "arch_cpu.h"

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
