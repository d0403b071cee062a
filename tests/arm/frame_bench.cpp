// What presenting a frame costs an application: tests/apps/frame_bench.c draws frames of the
// surface's size into a buffer of its own and into the surface (presenting each), in rounds
// that alternate the two, run by loader_linux under qemu-arm off screen (320 x 480, the device
// type is the application's) and in a window under Xvfb at 640 x 480 x 24 (the device is
// 8-8-8-8, so each present converts). Each round gives one ratio surface/own; the image runs
// several times (first argument: runs in the window, default 5; off screen, 2) and the
// median of all rounds and their spread are printed. Targets: at most 1.05 off screen, 1.6
// in the window.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

// Frames drawn into each per round, as the image does.
constexpr int kFramesPerRound = 100;

struct Figures {
  int width = 0, height = 0;
  long own = 0, surface = 0, rounds = 0;  // sums of the rounds
  n7q_test::RatioRounds ratio;
};

bool Run(const std::string& launch, Figures* f) {
  std::vector<std::string> lines;
  if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "frame_bench.n7q", "ErrorDontStop = 1\n",
                                  &lines, launch))
    return false;
  std::vector<int> own, surface;
  for (const std::string& line : lines) {
    int v = 0;
    sscanf(line.c_str(), "frame_bench: width %d", &f->width);
    sscanf(line.c_str(), "frame_bench: height %d", &f->height);
    if (sscanf(line.c_str(), "frame_bench: round own ms %d", &v) == 1) own.push_back(v);
    if (sscanf(line.c_str(), "frame_bench: round surface ms %d", &v) == 1) surface.push_back(v);
  }
  if (!own.empty() && own.size() == surface.size()) {
    for (size_t i = 0; i < own.size(); ++i) {
      if (own[i] <= 0) continue;
      f->ratio.Add(static_cast<double>(surface[i]) / own[i]);
      f->own += own[i], f->surface += surface[i], f->rounds += 1;
    }
    if (f->rounds > 0) return true;
  }
  fprintf(stderr, "the image gave no figures:\n");
  for (const std::string& line : lines) fputs(line.c_str(), stderr);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int windowRuns = argc > 1 ? atoi(argv[1]) : 5;
  if (windowRuns < 1) windowRuns = 5;
  // Display numbers from 99 up are where other xvfb-run -a start their search.
  const std::string window = "xvfb-run -a -n " + std::to_string(200 + getpid() % 700) +
                             " -s '-screen 0 640x480x24 -nocursor' env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11";
  Figures headless, windowed;
  for (int run = 0; run < 2; ++run)
    if (!Run(n7q_test::kBenchHeadless, &headless)) return 1;
  // An X server that did not come up in time (a loaded machine) gets two more tries.
  for (int run = 0, failures = 0; run < windowRuns; ++run)
    if (!Run(window, &windowed)) {
      if (++failures > 2) return 1;
      --run;
    }
  printf("%-10s %9s %11s %13s %15s   %-30s %7s\n", "run", "size", "own ms/f", "surface ms/f", "present ms/f",
         "ratio: median (spread)", "target");
  auto row = [](const char* name, const Figures& f, const char* target) {
    char size[32];
    snprintf(size, sizeof size, "%dx%d", f.width, f.height);
    double frames = static_cast<double>(f.rounds) * kFramesPerRound;
    // What one present costs: the surface frames' extra time over the own buffer's.
    printf("%-10s %9s %11.3f %13.3f %15.3f   ", name, size, f.own / frames, f.surface / frames,
           (f.surface - f.own) / frames);
    f.ratio.Print(stdout);
    printf("%7s\n", target);
  };
  row("headless", headless, "1.05");
  row("window", windowed, "1.60");
  return 0;
}
