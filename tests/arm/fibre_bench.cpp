// Fibre switches per second against a plain call and return, in one run under qemu-arm.
#include <stdio.h>

#include <chrono>

#include "fibre/fibre.h"
#include "module_table.h"
#include "startup/module_rows.h"

namespace {

constexpr long kRounds = 2000000;
FibreRecord* loader_side;
volatile long sink;

__attribute__((noinline)) long PlainCall(long x) {
  sink = x;
  return x + 1;
}

int Bouncer(void*, FibreRecord*) {
  for (;;) FibreSwitch(loader_side);
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
  ModuleRowsRegister();
  if (ModuleStart(kModFibre) != 0) return 1;
  loader_side = FibreCurrent();
  FibreRecord* f = FibreCreate(Bouncer, 16384, nullptr, nullptr, 0);
  if (!f) return 1;

  auto t0 = std::chrono::steady_clock::now();
  long acc = 0;
  for (long i = 0; i < kRounds; ++i) acc = PlainCall(acc);
  auto t1 = std::chrono::steady_clock::now();
  // Each round is two switches: into the fibre and back.
  for (long i = 0; i < kRounds / 2; ++i) FibreSwitch(f);
  auto t2 = std::chrono::steady_clock::now();

  double callRate = kRounds / Seconds(t0, t1);
  double switchRate = kRounds / Seconds(t1, t2);
  printf("plain call+return: %.1f M/s\n", callRate / 1e6);
  printf("fibre switch:      %.1f M/s\n", switchRate / 1e6);
  printf("a switch costs %.2f calls (target: at most 4)\n", callRate / switchRate);
  return 0;
}
