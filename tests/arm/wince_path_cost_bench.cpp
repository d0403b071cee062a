// The cost of a path on loader_wince (under qemu-arm, headless), from data folders of 2 and
// 1,000 files: the path_bench image times, inside itself, n7qFileCheckExists of an absent name
// and n7qFileGetSize of an open handle in turn, and an open, write, close and delete of a new
// file; this program times the same four calls natively (open, write, close, unlink) in the
// same kind of folder between the runs. Prints per folder the medians of the rounds: absent
// name over open handle, and the image's file cycle over the native one.
//
//   qemu-arm build/arm/bin/wince_path_cost_bench [loader]
//   (loader_wince by default; goals: both ratios at most 3, the same at 1,000 files as at 2)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

using n7q_test::MakeFiles;

const int kCycles = 300;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Nanoseconds a native open, write, close and unlink of a new file take in the folder.
double NativeCycle(const std::string& dir) {
  static const char kBytes[64] = "a journal's first bytes";
  std::string path = dir + "/new-journal.db";
  double start = Now();
  for (int i = 0; i < kCycles; ++i) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (write(fd, kBytes, sizeof kBytes) != static_cast<ssize_t>(sizeof kBytes)) return -1;
    close(fd);
    unlink(path.c_str());
  }
  return (Now() - start) * 1e9 / kCycles;
}

}  // namespace

int main(int argc, char** argv) {
  const char* loader = argc > 1 ? argv[1] : N7Q_LOADER_WINCE;
  printf("files   absent/open handle (ns)        file cycle / native (ns)\n");
  for (unsigned files : {2u, 1000u}) {
    n7q_test::RatioRounds lookups, cycles;
    double absent_ns = 0, size_ns = 0, cycle_ns = 0, native_ns = 0;
    std::vector<std::string> lines;
    auto prepare = [&](const std::string& dir) {
      return MakeFiles(dir, files);
    };
    for (int pass = 0; pass < 3; ++pass) {
      if (!n7q_test::RunImageForBench(loader, N7Q_APP_DIR, N7Q_SOURCE_DIR, "path_bench.n7q", "", &lines,
                                      n7q_test::kBenchHeadless, prepare)) {
        fprintf(stderr, "wince_path_cost_bench: the run could not be made\n");
        return 1;
      }
      // The native side in a folder of the same size, after each run.
      char folder[] = "/tmp/n7q_native.XXXXXX";
      if (!mkdtemp(folder) || !MakeFiles(folder, files)) return 1;
      for (const std::string& line : lines) {
        int a, b, c;
        if (sscanf(line.c_str(), "path_bench: round %d %d %d", &a, &b, &c) != 3) continue;
        double native = NativeCycle(folder);
        if (a <= 0 || b <= 0 || c <= 0 || native <= 0) continue;
        lookups.Add(double(a) / b);
        cycles.Add(c / native);
        absent_ns = a, size_ns = b, cycle_ns = c, native_ns = native;
      }
      system(("rm -rf '" + std::string(folder) + "'").c_str());
    }
    if (lookups.Empty()) {
      fprintf(stderr, "wince_path_cost_bench: the image printed no rounds\n");
      for (const std::string& line : lines) fprintf(stderr, "  %s", line.c_str());
      return 1;
    }
    printf("%5u   %.2f (%.2f-%.2f) [%.0f / %.0f]    %.2f (%.2f-%.2f) [%.0f / %.0f]\n", files, lookups.Median(),
           lookups.Lowest(), lookups.Highest(), absent_ns, size_ns, cycles.Median(), cycles.Lowest(), cycles.Highest(),
           cycle_ns, native_ns);
  }
  return 0;
}
