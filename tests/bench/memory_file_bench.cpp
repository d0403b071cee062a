// Reading a memory file: 16 MB through n7qFileRead in 4 KB and in 64 KB reads, against memcpy
// of the same bytes into the same buffer. The two run in turn, round after round; each round
// gives one ratio (memcpy's time over ours, 1.0 = as fast as memcpy).
//
// Usage: memory_file_bench [rounds]
// Prints, per read size, memcpy's rate and ours (the best round of each) and the median ratio
// of the rounds with its spread.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio_rounds.h"
#include "files/file_module.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFileBytes = 16 << 20;
constexpr int kRounds = 15;

volatile uint8_t sink;

using Pass = void (*)(const std::vector<uint8_t>&, std::vector<uint8_t>&, uint32_t, int);

double Seconds(Pass pass, const std::vector<uint8_t>& file, std::vector<uint8_t>& out, uint32_t handle, int chunk) {
  auto start = Clock::now();
  pass(file, out, handle, chunk);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  sink = out[static_cast<size_t>(chunk) - 1];
  return s;
}

void CopyPass(const std::vector<uint8_t>& file, std::vector<uint8_t>& out, uint32_t, int chunk) {
  for (int pos = 0; pos < kFileBytes; pos += chunk) memcpy(out.data(), file.data() + pos, chunk);
}

void ReadPass(const std::vector<uint8_t>&, std::vector<uint8_t>& out, uint32_t handle, int chunk) {
  n7qFileSeek(handle, 0, 0);
  int64_t total = 0;
  int32_t n;
  while ((n = n7qFileRead(out.data(), 1, chunk, handle)) > 0) total += n;
  if (total != kFileBytes) {
    fprintf(stderr, "read %lld bytes, not %d\n", static_cast<long long>(total), kFileBytes);
    exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  if (FileInit() != 0) {
    fprintf(stderr, "FileInit failed\n");
    return 1;
  }
  std::vector<uint8_t> file(kFileBytes);
  for (int i = 0; i < kFileBytes; ++i) file[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  uint32_t handle = n7qFileOpenFromMemory(file.data(), kFileBytes);
  if (!handle) {
    fprintf(stderr, "n7qFileOpenFromMemory failed\n");
    return 1;
  }
  std::vector<uint8_t> out(64 << 10);
  printf("%-8s %14s %14s   %s\n", "read", "memcpy MB/s", "n7qFileRead", "ratio: median (spread)");
  for (int chunk : {4 << 10, 64 << 10}) {
    n7q_test::RatioRounds ratio;
    double bestCopy = 1e30, bestOurs = 1e30;
    for (int round = 0; round < rounds; ++round) {
      double copy = Seconds(CopyPass, file, out, handle, chunk);
      double ours = Seconds(ReadPass, file, out, handle, chunk);
      ratio.Add(copy / ours);
      if (copy < bestCopy) bestCopy = copy;
      if (ours < bestOurs) bestOurs = ours;
    }
    double mb = kFileBytes / 1048576.0;
    printf("%-8s %14.0f %14.0f   ", chunk == 4096 ? "4 KB" : "64 KB", mb / bestCopy, mb / bestOurs);
    ratio.Print(stdout);
    printf("\n");
  }
  n7qFileClose(handle);
  FileStop();
  return 0;
}
