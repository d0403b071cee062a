// Start-up time against the number of files in the data folder: loader_linux (under qemu-arm,
// headless) and loader_wince run an image that exits at once, from a data folder holding it,
// its n7q.wqt and N empty files; the start lists the folder while looking for embedded
// configurations. Beside them, this program reads the same folder with readdir and sorts the
// names with qsort (the C library's own cost of a sorted listing). Prints per size
// loader_linux's best of 5 runs, the time the files add to an empty folder's start, and that
// growth per doubling of N (2 means linear); and loader_wince's time over loader_linux's, the
// two run in turn, each pass giving one ratio (median and spread of the passes).
//
//   qemu-arm build/arm/bin/startup_bench [largest N]
//   (100000 by default; targets: loader_linux < 2 s, loader_wince within 1.25x of it)
// Folders of a 64-bit host file system list only with 64-bit offsets and inode numbers.
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

const unsigned kPasses = 5;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

using n7q_test::MakeFiles;

int CompareNames(const void* a, const void* b) {
  return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

// readdir and qsort of the folder, as a C program would list it sorted.
double ListWithLibc(const std::string& dir) {
  double start = Now();
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  std::vector<char*> names;
  while (dirent* e = readdir(d)) names.push_back(strdup(e->d_name));
  closedir(d);
  qsort(names.data(), names.size(), sizeof(char*), CompareNames);
  double took = Now() - start;
  for (char* n : names) free(n);
  return took;
}

struct Figures {
  double linux_start = 1e30;  // loader_linux run, seconds (best)
  double wince_start = 1e30;  // loader_wince run, seconds (best)
  double libc = 1e30;         // readdir + qsort, seconds (best)
  n7q_test::RatioRounds ratio;  // loader_wince over loader_linux, a pass each
};

// One run of a loader on a folder of count files; its wall time, or a negative one when the
// image did not run.
double RunOnce(const char* loader, unsigned count, double* libc) {
  double seconds = 0;
  std::vector<std::string> lines;
  auto prepare = [count, libc](const std::string& dir) {
    if (!MakeFiles(dir, count)) return false;
    double listed = ListWithLibc(dir);
    if (listed < *libc) *libc = listed;
    return listed >= 0;
  };
  if (!n7q_test::RunImageForBench(loader, N7Q_APP_DIR, N7Q_SOURCE_DIR, "exit_code.n7q", "", &lines,
                                  n7q_test::kBenchHeadless, prepare, &seconds))
    return -1;
  for (const std::string& l : lines)
    if (l.find("exit_code: leaving with 200") != std::string::npos) return seconds;
  fprintf(stderr, "%s did not run the image with %u files:\n", loader, count);
  for (const std::string& l : lines) fputs(l.c_str(), stderr);
  return -1;
}

// The two programs in turn, each first in every other pass.
bool Measure(unsigned count, Figures* f) {
  for (unsigned pass = 0; pass < kPasses; ++pass) {
    double linux_s, wince_s;
    if (pass % 2) {
      wince_s = RunOnce(N7Q_LOADER_WINCE, count, &f->libc);
      linux_s = RunOnce(N7Q_LOADER, count, &f->libc);
    } else {
      linux_s = RunOnce(N7Q_LOADER, count, &f->libc);
      wince_s = RunOnce(N7Q_LOADER_WINCE, count, &f->libc);
    }
    if (linux_s < 0 || wince_s < 0) return false;
    if (linux_s < f->linux_start) f->linux_start = linux_s;
    if (wince_s < f->wince_start) f->wince_start = wince_s;
    f->ratio.Add(wince_s / linux_s);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned largest = argc > 1 ? unsigned(strtoul(argv[1], nullptr, 10)) : 100000;
  std::vector<unsigned> sizes = {0};
  for (unsigned n = largest / 8; n <= largest && n > 0; n *= 2) sizes.push_back(n);
  if (sizes.back() != largest) sizes.push_back(largest);
  Figures empty;
  printf("%10s %10s %10s %16s %10s  %s\n", "files", "linux s", "added s", "readdir+qsort s", "growth",
         "loader_wince / loader_linux");
  double previousAdded = 0;
  unsigned previousCount = 0;  // 0: no row to compare with
  for (unsigned count : sizes) {
    Figures f;
    if (!Measure(count, &f)) return 1;
    if (count == 0) empty = f;
    double added = f.linux_start - empty.linux_start;
    char growth[32] = "-";
    // The sizes double from one row to the next: 2 is linear growth, 4 quadratic.
    if (previousCount && previousAdded > 0.01 && added > 0) snprintf(growth, sizeof growth, "%.2f", added / previousAdded);
    printf("%10u %10.3f %10.3f %16.3f %10s  ", count, f.linux_start, added, f.libc, growth);
    f.ratio.Print(stdout);
    printf(", best %.3f s\n", f.wince_start);
    fflush(stdout);
    previousAdded = added;
    previousCount = count;
  }
  return 0;
}
