// What presenting a frame costs an application: tests/apps/frame_bench.c draws frames of the
// surface's size into a buffer of its own and into the surface (presenting each), run by
// loader_linux under qemu-arm off screen (320 x 480, the device type is the application's)
// and in a window under Xvfb at 640 x 480 x 24 (the device is 8-8-8-8, so each present
// converts). Prints both times and the ratio surface/own; targets: at most 1.05 off screen,
// 1.6 in the window.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "image_bench_run.h"

namespace {

// Frames drawn into each, as the image does (six rounds of 40).
constexpr int kFrames = 240;

struct Figures {
  int width = 0, height = 0, own = 0, surface = 0;
};

bool Run(const std::string& launch, Figures* f) {
  std::vector<std::string> lines;
  if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "frame_bench.n7q", "ErrorDontStop = 1\n",
                                  &lines, launch))
    return false;
  for (const std::string& line : lines) {
    sscanf(line.c_str(), "frame_bench: width %d", &f->width);
    sscanf(line.c_str(), "frame_bench: height %d", &f->height);
    sscanf(line.c_str(), "frame_bench: own ms %d", &f->own);
    sscanf(line.c_str(), "frame_bench: surface ms %d", &f->surface);
  }
  if (f->own > 0 && f->surface > 0) return true;
  fprintf(stderr, "the image gave no figures:\n");
  for (const std::string& line : lines) fputs(line.c_str(), stderr);
  return false;
}

}  // namespace

int main() {
  // Display numbers from 99 up are where other xvfb-run -a start their search.
  const std::string window = "xvfb-run -a -n " + std::to_string(200 + getpid() % 700) +
                             " -s '-screen 0 640x480x24 -nocursor' env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11";
  Figures headless, windowed;
  if (!Run(n7q_test::kBenchHeadless, &headless) || !Run(window, &windowed)) return 1;
  printf("%-10s %9s %8s %11s %13s %7s %7s\n", "run", "size", "own ms", "surface ms", "present ms/f", "ratio",
         "target");
  auto row = [](const char* name, const Figures& f, const char* target) {
    char size[32];
    snprintf(size, sizeof size, "%dx%d", f.width, f.height);
    // What one present costs: the surface frames' extra time over the own buffer's.
    double present = static_cast<double>(f.surface - f.own) / kFrames;
    printf("%-10s %9s %8d %11d %13.2f %7.2f %7s\n", name, size, f.own, f.surface, present,
           static_cast<double>(f.surface) / f.own, target);
  };
  row("headless", headless, "1.05");
  row("window", windowed, "1.60");
  return 0;
}
