// Reading a memory file: 16 MB through n7qFileRead in 4 KB and in 64 KB reads, against memcpy
// of the same bytes into the same buffer. Each figure is the best of several passes.
//
// Usage: memory_file_bench
// Prints, per read size, memcpy's rate, ours and the ratio (1.0 = as fast as memcpy).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/file_module.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFileBytes = 16 << 20;
constexpr int kPasses = 7;

volatile uint8_t sink;

double BestSeconds(void (*pass)(const std::vector<uint8_t>&, std::vector<uint8_t>&, uint32_t, int),
                   const std::vector<uint8_t>& file, std::vector<uint8_t>& out, uint32_t handle,
                   int chunk) {
  double best = 1e30;
  for (int rep = 0; rep < kPasses; ++rep) {
    auto start = Clock::now();
    pass(file, out, handle, chunk);
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (s < best) best = s;
    sink = out[static_cast<size_t>(chunk) - 1];
  }
  return best;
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

int main() {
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
  printf("%-8s %14s %14s %8s\n", "read", "memcpy MB/s", "n7qFileRead", "ratio");
  for (int chunk : {4 << 10, 64 << 10}) {
    double copy = BestSeconds(CopyPass, file, out, handle, chunk);
    double ours = BestSeconds(ReadPass, file, out, handle, chunk);
    double mb = kFileBytes / 1048576.0;
    printf("%-8s %14.0f %14.0f %8.2f\n", chunk == 4096 ? "4 KB" : "64 KB", mb / copy, mb / ours,
           copy / ours);
  }
  n7qFileClose(handle);
  FileStop();
  return 0;
}
