// Fibre switches against a plain call and return of a one-line function, under qemu-arm: the
// two loops run in turn, round after round, and each round gives the cost of a switch in
// plain calls; prints the median of the rounds and their spread. Each loop and the called
// function start pages of their own, so that both calls cross a page as calls between the
// loader's modules do (the emulator chains a direct call only within a page): the figures do
// not depend on where the link happens to put this program's code.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>

#include "bench_ratio_rounds.h"
#include "fibre/fibre.h"
#include "module_table.h"
#include "startup/module_rows.h"

namespace {

constexpr long kCalls = 400000;
constexpr int kRounds = 15;
FibreRecord* loader_side;
volatile long sink;
long bounces;

#define N7Q_OWN_PAGE __attribute__((noinline, aligned(4096)))

N7Q_OWN_PAGE long PlainCall(long x) {
  sink = x;
  return x + 1;
}

int Bouncer(void*, FibreRecord*) {
  for (;;) {
    ++bounces;
    FibreSwitch(loader_side);
  }
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

N7Q_OWN_PAGE long CallLoop() {
  long acc = 0;
  for (long i = 0; i < kCalls; ++i) acc = PlainCall(acc);
  return acc;
}

// Each trip is two switches: into the fibre and back.
N7Q_OWN_PAGE void SwitchLoop(FibreRecord* f) {
  for (long i = 0; i < kCalls / 2; ++i) FibreSwitch(f);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  ModuleRowsRegister();
  if (ModuleStart(kModFibre) != 0) return 1;
  loader_side = FibreCurrent();
  FibreRecord* f = FibreCreate(Bouncer, 16384, nullptr, nullptr, 0);
  if (!f) return 1;

  n7q_test::RatioRounds cost;
  double callSeconds = 0, switchSeconds = 0;
  for (int round = 0; round < rounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    long acc = CallLoop();
    auto t1 = std::chrono::steady_clock::now();
    long before = bounces;
    SwitchLoop(f);
    auto t2 = std::chrono::steady_clock::now();
    if (acc != kCalls || bounces - before != kCalls / 2) {
      fprintf(stderr, "round %d: %ld calls and %ld trips counted\n", round, acc, bounces - before);
      return 1;
    }
    callSeconds += Seconds(t0, t1);
    switchSeconds += Seconds(t1, t2);
    cost.Add(Seconds(t1, t2) / Seconds(t0, t1));
  }
  printf("plain call+return: %.1f M/s\n", rounds * kCalls / callSeconds / 1e6);
  printf("fibre switch:      %.1f M/s\n", rounds * kCalls / switchSeconds / 1e6);
  printf("a switch costs ");
  cost.Print(stdout);
  printf(" plain calls, median of rounds (target: at most 4)\n");
  return 0;
}
