// What presenting a frame costs an application: tests/apps/frame_bench.c draws frames of the
// surface's size into a buffer of its own and into the surface (presenting each), in rounds
// that alternate the two, run by loader_linux under qemu-arm off screen (320 x 480, the device
// type is the application's) and in a window under Xvfb at 640 x 480 x 24 (the device is
// 8-8-8-8, so each present converts). Each round gives one ratio surface/own; the image runs
// several times (first argument: runs in the window, default 5; off screen, 2) and the
// median of all rounds and their spread are printed. Targets: at most 1.05 off screen, 1.6
// in the window.
//
// In the window each run of the image is followed by a run of this program itself under the
// same kind of X server ("frame_bench --anchor"): SDL's video mode set as loader_linux sets it,
// and rounds of a frame of 8-8-8-8 copied into it with memcpy and flipped. Each round of the
// image against the same round of the anchor gives one ratio of a present (the surface frame's
// time over the own frame's) to memcpy plus SDL_Flip. Target: at most 2. The rounds also give
// what drawing into the surface without presenting and presenting without drawing cost, which
// tells a present's own time from what it does to the drawing after it.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

// Frames drawn into each per round, as the image does; and its rounds.
constexpr int kFramesPerRound = 100;
constexpr int kRounds = 6;

struct Figures {
  int width = 0, height = 0;
  long own = 0, surface = 0, drawn = 0, shown = 0, rounds = 0;  // sums of the rounds, ms
  double anchor = 0, copying = 0;  // sums of the anchor's rounds and of its copies alone, ms
  n7q_test::RatioRounds ratio, overAnchor;
  std::vector<int> present;  // the last run's present per round: surface - own, ms
};

bool Run(const std::string& launch, Figures* f) {
  std::vector<std::string> lines;
  if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "frame_bench.n7q", "ErrorDontStop = 1\n",
                                  &lines, launch))
    return false;
  std::vector<int> own, surface, drawn, shown;
  for (const std::string& line : lines) {
    int v = 0;
    sscanf(line.c_str(), "frame_bench: width %d", &f->width);
    sscanf(line.c_str(), "frame_bench: height %d", &f->height);
    if (sscanf(line.c_str(), "frame_bench: round own ms %d", &v) == 1) own.push_back(v);
    if (sscanf(line.c_str(), "frame_bench: round surface ms %d", &v) == 1) surface.push_back(v);
    if (sscanf(line.c_str(), "frame_bench: round drawn ms %d", &v) == 1) drawn.push_back(v);
    if (sscanf(line.c_str(), "frame_bench: round shown ms %d", &v) == 1) shown.push_back(v);
  }
  f->present.clear();
  if (!own.empty() && own.size() == surface.size() && own.size() == drawn.size() && own.size() == shown.size()) {
    for (size_t i = 0; i < own.size(); ++i) {
      f->present.push_back(surface[i] - own[i]);
      if (own[i] <= 0) continue;
      f->ratio.Add(static_cast<double>(surface[i]) / own[i]);
      f->own += own[i], f->surface += surface[i], f->drawn += drawn[i], f->shown += shown[i], f->rounds += 1;
    }
    if (f->rounds > 0) return true;
  }
  fprintf(stderr, "the image gave no figures:\n");
  for (const std::string& line : lines) fputs(line.c_str(), stderr);
  return false;
}

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The anchor, inside the X server: the mode loader_linux sets in a window (the display's size,
// 16 bits asked, any format taken), a frame of the surface's size and depth copied in and
// flipped, kRounds rounds of kFramesPerRound frames; prints "anchor round ms <ms>" for each.
int Anchor() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "frame_bench: SDL did not start: %s\n", SDL_GetError());
    return 1;
  }
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  SDL_Surface* screen = info ? SDL_SetVideoMode(info->current_w, info->current_h, 16, SDL_FULLSCREEN | SDL_ANYFORMAT) : nullptr;
  if (!screen) {
    fprintf(stderr, "frame_bench: no video mode: %s\n", SDL_GetError());
    return 1;
  }
  size_t row = static_cast<size_t>(screen->w) * screen->format->BytesPerPixel;
  std::vector<uint8_t> frame(row * screen->h);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  double copying = 0;
  for (int round = 0; round < kRounds; ++round) {
    double start = NowMs();
    for (int n = 0; n < kFramesPerRound; ++n) {
      double before = NowMs();
      if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
      uint8_t* to = static_cast<uint8_t*>(screen->pixels);
      if (static_cast<size_t>(screen->pitch) == row) {
        memcpy(to, frame.data(), frame.size());
      } else {
        for (int y = 0; y < screen->h; ++y) memcpy(to + static_cast<size_t>(y) * screen->pitch, frame.data() + y * row, row);
      }
      if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
      copying += NowMs() - before;
      SDL_Flip(screen);
    }
    printf("anchor round ms %.3f\n", NowMs() - start);
  }
  printf("anchor memcpy ms %.3f\n", copying);
  SDL_Quit();
  return 0;
}

// One run of the anchor under launch; adds its rounds against the image's last run's.
bool RunAnchor(const std::string& launch, const std::string& self, Figures* f) {
  std::string command = launch + " qemu-arm '" + self + "' --anchor 2>&1";
  FILE* run = popen(command.c_str(), "r");
  if (!run) return false;
  std::vector<double> rounds;
  char line[256];
  while (fgets(line, sizeof line, run)) {
    double ms = 0;
    if (sscanf(line, "anchor round ms %lf", &ms) == 1) rounds.push_back(ms);
    else if (sscanf(line, "anchor memcpy ms %lf", &ms) == 1) f->copying += ms;
    else fputs(line, stderr);
  }
  pclose(run);
  if (rounds.size() != f->present.size()) return false;
  for (size_t i = 0; i < rounds.size(); ++i) {
    f->anchor += rounds[i];
    if (rounds[i] > 0) f->overAnchor.Add(f->present[i] / rounds[i]);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--anchor") == 0) return Anchor();
  int windowRuns = argc > 1 ? atoi(argv[1]) : 5;
  if (windowRuns < 1) windowRuns = 5;
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = 0;
  // Display numbers from 99 up are where other xvfb-run -a start their search.
  const std::string window = "xvfb-run -a -n " + std::to_string(200 + getpid() % 700) +
                             " -s '-screen 0 640x480x24 -nocursor' env -u N7Q_HEADLESS SDL_VIDEODRIVER=x11";
  Figures headless, windowed;
  for (int run = 0; run < 2; ++run)
    if (!Run(n7q_test::kBenchHeadless, &headless)) return 1;
  // An X server that did not come up in time (a loaded machine) gets two more tries.
  for (int run = 0, failures = 0; run < windowRuns; ++run)
    if (!Run(window, &windowed) || !RunAnchor(window, self, &windowed)) {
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
  double frames = static_cast<double>(windowed.rounds) * kFramesPerRound;
  printf("in the window, ms a frame: drawn into the surface alone %.3f, presented alone %.3f, memcpy %.3f + SDL_Flip %.3f\n",
         windowed.drawn / frames, windowed.shown / frames, windowed.copying / frames,
         (windowed.anchor - windowed.copying) / frames);
  printf("present over memcpy + SDL_Flip: ");
  windowed.overAnchor.Print(stdout);
  printf("%7s\n", "2.00");
  return 0;
}
