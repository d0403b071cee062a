// Start-up time against the number of files in the data folder: loader_linux (under qemu-arm,
// headless) runs an image that exits at once, from a data folder holding it, its n7q.wqt and
// N empty files; the start lists the folder while looking for embedded configurations. Beside
// it, this program reads the same folder with readdir and sorts the names with qsort (the
// C library's own cost of a sorted listing). Prints the best of 3 runs per size, the time the
// files add to an empty folder's start, and that growth per doubling of N (2 means linear).
//
//   qemu-arm build/arm/bin/startup_bench [largest N]   (100000 by default; target: < 2 s)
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

#include "image_bench_run.h"

namespace {

const unsigned kPasses = 3;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

bool MakeFiles(const std::string& dir, unsigned count) {
  char name[64];
  for (unsigned i = 0; i < count; ++i) {
    // Scrambled, so that the folder's own order is not the sorted one.
    snprintf(name, sizeof name, "/save_%08u.dat", (i * 2654435761u) % 100000000u);
    int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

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
  double start;  // loader run, seconds
  double libc;   // readdir + qsort, seconds
};

bool Measure(unsigned count, Figures* best) {
  best->start = best->libc = 1e30;
  for (unsigned pass = 0; pass < kPasses; ++pass) {
    double libc = 0, seconds = 0;
    std::vector<std::string> lines;
    auto prepare = [count, &libc](const std::string& dir) {
      if (!MakeFiles(dir, count)) return false;
      libc = ListWithLibc(dir);
      return libc >= 0;
    };
    if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "exit_code.n7q", "", &lines,
                                    n7q_test::kBenchHeadless, prepare, &seconds))
      return false;
    bool ran = false;
    for (const std::string& l : lines) ran = ran || l.find("exit_code: leaving with 200") != std::string::npos;
    if (!ran) {
      fprintf(stderr, "the image did not run with %u files:\n", count);
      for (const std::string& l : lines) fputs(l.c_str(), stderr);
      return false;
    }
    if (seconds < best->start) best->start = seconds;
    if (libc < best->libc) best->libc = libc;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned largest = argc > 1 ? unsigned(strtoul(argv[1], nullptr, 10)) : 100000;
  std::vector<unsigned> sizes = {0};
  for (unsigned n = largest / 8; n <= largest && n > 0; n *= 2) sizes.push_back(n);
  if (sizes.back() != largest) sizes.push_back(largest);
  Figures empty = {};
  printf("%10s %14s %14s %16s %10s\n", "files", "start s", "added s", "readdir+qsort s", "growth");
  double previousAdded = 0;
  unsigned previousCount = 0;  // 0: no row to compare with
  for (unsigned count : sizes) {
    Figures f;
    if (!Measure(count, &f)) return 1;
    if (count == 0) empty = f;
    double added = f.start - empty.start;
    char growth[32] = "-";
    // The sizes double from one row to the next: 2 is linear growth, 4 quadratic.
    if (previousCount && previousAdded > 0.01 && added > 0) snprintf(growth, sizeof growth, "%.2f", added / previousAdded);
    printf("%10u %14.3f %14.3f %16.3f %10s\n", count, f.start, added, f.libc, growth);
    fflush(stdout);
    previousAdded = added;
    previousCount = count;
  }
  return 0;
}
