// What presenting a frame costs an application: tests/apps/frame_bench.c draws frames of the
// surface's size into a buffer of its own and into the surface (presenting each), in rounds
// that alternate the two, run by loader_linux under qemu-arm off screen (320 x 480, the device
// type is the application's) and in a window under Xvfb at 640 x 480 x 24 (the device is
// 8-8-8-8, so each present converts). Each round gives one ratio surface/own; the image runs
// several times (first argument: runs in the window, default 5; off screen, 2) and the
// median of all rounds and their spread are printed. Targets: at most 1.05 off screen, 1.6
// in the window.
//
// In the window the present is also timed against its floor in one process, under the same
// kind of X server ("frame_bench --present"): SDL's video mode set as loader_linux sets it, and
// rounds that interleave a present as the loader makes it (a 5-6-5 frame of the screen's size
// through the blitter row the surface module picks on this CPU, then SDL_Flip) with a frame
// of the screen's own pixels copied in with memcpy and flipped; the same present through the
// row without the vector unit runs in the same rounds. Each round gives one ratio of each
// present to memcpy plus SDL_Flip. Target: at most 1.6 with the vector unit.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"
#include "surface/blitters.h"

namespace {

// Frames drawn into each per round, as the image does; and its rounds.
constexpr int kFramesPerRound = 100;
constexpr int kRounds = 6;

struct Figures {
  int width = 0, height = 0;
  long own = 0, surface = 0, drawn = 0, shown = 0, rounds = 0;  // sums of the rounds, ms
  // The present rounds: sums of the memcpy-and-flip side, the flip alone and the present, ms.
  double anchor = 0, flipping = 0, presenting = 0;
  long anchorRounds = 0;
  n7q_test::RatioRounds ratio, overAnchor, baseOverAnchor;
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
  if (!own.empty() && own.size() == surface.size() && own.size() == drawn.size() && own.size() == shown.size()) {
    for (size_t i = 0; i < own.size(); ++i) {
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

// The screen's pixels as the surface module names them: 8-8-8-8 with red high or low.
int ScreenType(const SDL_PixelFormat* f) {
  if (f->BytesPerPixel != 4) return 0;
  return f->Rmask == 0xFF0000 ? 0x445 : f->Rmask == 0xFF ? 0x845 : 0;
}

// Inside the X server: kPresentRounds rounds, each timing kFramesPerRound frames of each side
// (the present with and without the vector unit, memcpy and flip, the flip alone) in an order
// that turns each round; prints "present round <vector> <base>
// <memcpy> <flip alone>" in ms for each.
constexpr int kPresentRounds = 12;
int PresentRounds() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "frame_bench: SDL did not start: %s\n", SDL_GetError());
    return 1;
  }
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  SDL_Surface* screen = info ? SDL_SetVideoMode(info->current_w, info->current_h, 16, SDL_FULLSCREEN | SDL_ANYFORMAT) : nullptr;
  int type = screen ? ScreenType(screen->format) : 0;
  if (!screen || !type) {
    fprintf(stderr, "frame_bench: no 8-8-8-8 video mode: %s\n", SDL_GetError());
    return 1;
  }
  size_t row = static_cast<size_t>(screen->w) * 4;
  std::vector<uint8_t> frame(row * screen->h), source(static_cast<size_t>(screen->w) * 2 * screen->h);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  SurfaceDesc from = {screen->w, screen->h, screen->w * 2, 0x422, source.data()};
  auto present = [&](uint32_t cpu) {
    BlitCpuSet(cpu);
    if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
    SurfaceDesc to = {screen->w, screen->h, screen->pitch, type, screen->pixels};
    SurfaceBlitFull(&from, &to, 0);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_Flip(screen);
  };
  auto copy = [&]() {
    if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
    uint8_t* to = static_cast<uint8_t*>(screen->pixels);
    for (int y = 0; y < screen->h; ++y) memcpy(to + static_cast<size_t>(y) * screen->pitch, frame.data() + y * row, row);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_Flip(screen);
  };
  auto flip = [&]() { SDL_Flip(screen); };
  const std::function<void()> sides[4] = {[&] { present(kBlitCpuVector); }, [&] { present(0); }, copy, flip};
  for (int round = 0; round < kPresentRounds; ++round) {
    double ms[4] = {};
    for (int k = 0; k < 4; ++k) {
      int side = (round + k) % 4;
      double start = NowMs();
      for (int n = 0; n < kFramesPerRound; ++n) sides[side]();
      ms[side] = NowMs() - start;
    }
    printf("present round %.3f %.3f %.3f %.3f\n", ms[0], ms[1], ms[2], ms[3]);
  }
  BlitCpuSet(0);
  SDL_Quit();
  return 0;
}

// One run of the present rounds under launch.
bool RunPresentRounds(const std::string& launch, const std::string& self, Figures* f) {
  std::string command = launch + " qemu-arm '" + self + "' --present 2>&1";
  FILE* run = popen(command.c_str(), "r");
  if (!run) return false;
  char line[256];
  int rounds = 0;
  while (fgets(line, sizeof line, run)) {
    double vector = 0, base = 0, copying = 0, flip = 0;
    if (sscanf(line, "present round %lf %lf %lf %lf", &vector, &base, &copying, &flip) != 4) {
      fputs(line, stderr);
      continue;
    }
    if (copying <= 0) continue;
    f->overAnchor.Add(vector / copying);
    f->baseOverAnchor.Add(base / copying);
    f->anchor += copying, f->flipping += flip, f->presenting += vector, f->anchorRounds += 1;
    ++rounds;
  }
  return pclose(run) == 0 && rounds == kPresentRounds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--present") == 0) return PresentRounds();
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
    if (!Run(window, &windowed) || !RunPresentRounds(window, self, &windowed)) {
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
  double presents = static_cast<double>(windowed.anchorRounds) * kFramesPerRound;
  printf("in the window, ms a frame: drawn into the surface alone %.3f, presented alone %.3f\n", windowed.drawn / frames,
         windowed.shown / frames);
  printf("in one process, ms a frame: present %.3f, memcpy + SDL_Flip %.3f, SDL_Flip alone %.3f\n",
         windowed.presenting / presents, windowed.anchor / presents, windowed.flipping / presents);
  printf("present over memcpy + SDL_Flip: ");
  windowed.overAnchor.Print(stdout);
  printf("%7s\n", "1.60");
  printf("the same without the vector unit: ");
  windowed.baseOverAnchor.Print(stdout);
  printf("\n");
  return 0;
}
