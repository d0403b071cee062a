// What a path costs on loader_linux (under qemu-arm, headless), timed by the image
// tests/apps/path_cost.c:
//   1. n7qFileCheckExists of a missing name over n7qFileGetSize of an open handle, with 2 and
//      with 1,000 files in the data folder (the image and its n7q.wqt, then 998 more), each
//      round of the image giving one ratio;
//   2. an open, write, close and delete of a new file over the same four calls made natively
//      by this program (under the same qemu-arm) in a folder of 2 files, the two in turn over
//      the passes;
//   3. the start at 100,000 files (the image exit_code.n7q) over its floor, an empty start
//      plus one readdir pass of the folder, in CPU time, the three in turn over the passes.
//
//   qemu-arm build/arm/bin/path_cost_bench [passes [start]]
//   (targets: 1. at most 3, the same at 1,000 files as at 2; 2. at most 3; 3. at most 1.5)
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

using n7q_test::MakeFiles;

double Cpu(int who) {
  rusage u;
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The image's rounds: its three figures per round, in microseconds a call.
struct ImageRounds {
  std::vector<double> exists, size, cycle;
};

bool RunPathCost(unsigned extraFiles, ImageRounds* r) {
  std::vector<std::string> lines;
  auto prepare = [extraFiles](const std::string& dir) { return MakeFiles(dir, extraFiles); };
  if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "path_cost.n7q", "", &lines,
                                  n7q_test::kBenchHeadless, prepare))
    return false;
  for (const std::string& l : lines) {
    double v;
    if (sscanf(l.c_str(), "path_cost: exists %lf", &v) == 1) r->exists.push_back(v / 100);
    if (sscanf(l.c_str(), "path_cost: size %lf", &v) == 1) r->size.push_back(v / 100);
    if (sscanf(l.c_str(), "path_cost: cycle %lf", &v) == 1) r->cycle.push_back(v / 100);
  }
  if (r->exists.empty() || r->exists.size() != r->size.size()) {
    fprintf(stderr, "path_cost.n7q did not run:\n");
    for (const std::string& l : lines) fputs(l.c_str(), stderr);
    return false;
  }
  return true;
}

double Median(std::vector<double> v) {
  n7q_test::RatioRounds r;
  for (double x : v) r.Add(x);
  return r.Median();
}

// The image's four calls made natively: microseconds a cycle (median of rounds).
double NativeCycle(const std::string& dir) {
  std::vector<double> rounds;
  std::string path = dir + "/cycle_new.tmp";
  static const char kBytes[16] = "sixteen bytes..";
  for (int round = 0; round < 9; ++round) {
    double start = Now();
    for (int i = 0; i < 400; ++i) {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || write(fd, kBytes, 16) != 16) return -1;
      close(fd);
      if (unlink(path.c_str()) != 0) return -1;
    }
    rounds.push_back((Now() - start) * 1e6 / 400);
  }
  return Median(rounds);
}

// CPU seconds of the loader's process in one run of exit_code.n7q in a data folder with count
// more files (the folder's making and removal left out).
double StartCpu(unsigned count) {
  char report[] = "/tmp/n7q_bench_cpu.XXXXXX";
  int fd = mkstemp(report);
  if (fd < 0) return -1;
  close(fd);
  std::vector<std::string> lines;
  auto prepare = [count](const std::string& dir) { return MakeFiles(dir, count); };
  std::string launch = std::string(n7q_test::kBenchHeadless) + " /usr/bin/time -f 'cpu %U %S' -o '" + report + "' env";
  double cpu = -1;
  if (n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "exit_code.n7q", "", &lines, launch,
                                 prepare)) {
    bool ran = false;
    for (const std::string& l : lines) ran = ran || l.find("exit_code: leaving with 200") != std::string::npos;
    // The figures are the file's last line (a line before them tells a status other than 0).
    if (FILE* f = fopen(report, "r")) {
      char line[128];
      double user, system;
      while (fgets(line, sizeof line, f))
        if (sscanf(line, "cpu %lf %lf", &user, &system) == 2) cpu = user + system;
      fclose(f);
    }
    if (!ran) {
      fprintf(stderr, "exit_code.n7q did not run with %u files\n", count);
      cpu = -1;
    }
  }
  unlink(report);
  return cpu;
}

// CPU seconds of one readdir pass over a folder of count files (made here).
double ReaddirCpu(unsigned count) {
  char folder[] = "/tmp/n7q_bench_dir.XXXXXX";
  if (!mkdtemp(folder) || !MakeFiles(folder, count)) return -1;
  double before = Cpu(RUSAGE_SELF);
  unsigned seen = 0;
  if (DIR* d = opendir(folder)) {
    while (readdir(d)) ++seen;
    closedir(d);
  }
  double cpu = Cpu(RUSAGE_SELF) - before;
  system((std::string("rm -rf '") + folder + "'").c_str());
  return seen >= count ? cpu : -1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned passes = argc > 1 ? unsigned(strtoul(argv[1], nullptr, 10)) : 5;
  // "start": the start's figure alone.
  bool startOnly = argc > 2 && strcmp(argv[2], "start") == 0;
  for (unsigned files : {2u, 1000u}) {
    if (startOnly) break;
    // 1. The missing name against the open handle's size, per image round.
    n7q_test::RatioRounds ratio;
    ImageRounds all;
    for (unsigned pass = 0; pass < (passes + 1) / 2; ++pass) {
      ImageRounds r;
      if (!RunPathCost(files - 2, &r)) return 1;
      for (size_t i = 0; i < r.exists.size(); ++i) ratio.Add(r.exists[i] / r.size[i]);
      all.exists.insert(all.exists.end(), r.exists.begin(), r.exists.end());
      all.size.insert(all.size.end(), r.size.begin(), r.size.end());
    }
    printf("%5u files: n7qFileGetSize %.2f us, n7qFileCheckExists (missing) %.2f us, exists / size ", files,
           Median(all.size), Median(all.exists));
    ratio.Print(stdout);
    printf("\n");
    fflush(stdout);
  }
  // 2. The new file's cycle against native calls, in turn.
  if (!startOnly) {
    n7q_test::RatioRounds ratio;
    char folder[] = "/tmp/n7q_bench_native.XXXXXX";
    if (!mkdtemp(folder) || !MakeFiles(folder, 2)) return 1;
    double nativeBest = 1e30, imageBest = 1e30;
    for (unsigned pass = 0; pass < passes; ++pass) {
      double image = -1, native = -1;
      auto runImage = [&] {
        ImageRounds r;
        image = RunPathCost(0, &r) ? Median(r.cycle) : -1;
        return image;
      };
      auto runNative = [&] { return native = NativeCycle(folder); };
      if (!ratio.AddInTurn(static_cast<int>(pass), runImage, runNative)) return 1;
      if (image < imageBest) imageBest = image;
      if (native < nativeBest) nativeBest = native;
    }
    system((std::string("rm -rf '") + folder + "'").c_str());
    printf("open, write, close, delete: native %.1f us, loader_linux %.1f us (best), loader / native ", nativeBest,
           imageBest);
    ratio.Print(stdout);
    printf("\n");
    fflush(stdout);
  }
  // 3. The start at 100,000 files against an empty start and one readdir pass.
  {
    const unsigned kFiles = 100000;
    n7q_test::RatioRounds ratio;
    double fullBest = 1e30, floorBest = 1e30;
    for (unsigned pass = 0; pass < passes; ++pass) {
      double full = -1, floor = -1;
      auto runFull = [&] { return full = StartCpu(kFiles); };
      auto runFloor = [&] {
        double empty = StartCpu(0), listed = ReaddirCpu(kFiles);
        return floor = empty < 0 || listed < 0 ? -1 : empty + listed;
      };
      if (!ratio.AddInTurn(static_cast<int>(pass), runFull, runFloor)) return 1;
      if (full < fullBest) fullBest = full;
      if (floor < floorBest) floorBest = floor;
    }
    printf("start at %u files: %.3f s CPU (best), floor %.3f s (best), start / floor ", kFiles, fullBest, floorBest);
    ratio.Print(stdout);
    printf("\n");
  }
  return 0;
}
