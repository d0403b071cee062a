// loader_wince's allocation family against the C library's own allocator beneath it, under
// qemu-arm and linked as loader_wince links it: a malloc and free of small blocks, a buffer
// grown to 64 KB by 16-byte reallocs, and one grown on from 64 KB to 2 MB the same way (past
// 512 KB, where every C library maps a block on its own). The two sides run in turn, round after round;
// each round gives one ratio (ours over the C library's), and the median and spread of the
// rounds are printed.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

#include "../bench/bench_cpu_clock.h"
#include "bench_ratio_rounds.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

constexpr int kRounds = 15;
constexpr int kPairs = 200000;
constexpr size_t kGrownTo = 64 * 1024;
constexpr int kGrowths = 20;
constexpr size_t kLargeGrownTo = 2 * 1024 * 1024;
constexpr int kLargeGrowths = 2;

void* volatile sink;

struct Allocator {
  void* (*allocate)(size_t);
  void* (*resize)(void*, size_t);
  void (*release)(void*);
};

const Allocator kOurs = {malloc, realloc, free};
const Allocator kPlain = {__libc_malloc, __libc_realloc, __libc_free};

double MallocFree(const Allocator& with) {
  double start = CpuSeconds();
  for (int i = 0; i < kPairs; ++i) {
    void* block = with.allocate(16 + (i & 7) * 24);
    sink = block;
    with.release(block);
  }
  return CpuSeconds() - start;
}

double Growth(const Allocator& with) {
  double start = CpuSeconds();
  for (int g = 0; g < kGrowths; ++g) {
    // A neighbour that keeps the buffer from simply being the arena's top.
    void* neighbour = with.allocate(64);
    void* buffer = nullptr;
    for (size_t size = 16; size <= kGrownTo; size += 16) buffer = with.resize(buffer, size);
    sink = buffer;
    with.release(buffer);
    with.release(neighbour);
  }
  return CpuSeconds() - start;
}

// From 64 KB, where the block still lies in the arena, to 2 MB: the C library maps it on its
// own on the way.
double LargeGrowth(const Allocator& with) {
  double start = CpuSeconds();
  for (int g = 0; g < kLargeGrowths; ++g) {
    void* neighbour = with.allocate(64);
    void* buffer = with.allocate(kGrownTo);
    for (size_t size = kGrownTo + 16; size <= kLargeGrownTo; size += 16) buffer = with.resize(buffer, size);
    sink = buffer;
    with.release(buffer);
    with.release(neighbour);
  }
  return CpuSeconds() - start;
}

void Measure(const char* what, double (*pass)(const Allocator&), int rounds) {
  n7q_test::RatioRounds ratio;
  pass(kOurs);  // warm both: the arena's pages exist and are executable before timing
  pass(kPlain);
  for (int r = 0; r < rounds; ++r) ratio.AddInTurn(r, [pass] { return pass(kOurs); }, [pass] { return pass(kPlain); });
  printf("%-28s ", what);
  ratio.Print(stdout);
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  printf("loader_wince's allocation family against the C library's (ours / plain)\n");
  Measure("malloc+free, 16-184 bytes", MallocFree, rounds);
  Measure("realloc to 64 KB by 16 B", Growth, rounds);
  Measure("realloc 64 KB to 2 MB by 16 B", LargeGrowth, rounds);
  return 0;
}
