// What loader_wince's window costs a game: the timedemo (tests/apps/timedemo_engine.c, 3000
// frames on the 240 x 320 panel, each presented) run by loader_wince under qemu-arm headless,
// in a window (WINCE_WINDOW=1 under Xvfb at 800 x 700 x 24, so shown at scale 2) and headless
// with screen shots every 15 ms (WINCE_SCREEN_SHOTS at the window's period). The three run in
// turn, round after round (5 rounds or the number given); each round gives one ratio of the
// window's time, and one of the shots', over the headless time (1.0 = as fast). The median of
// the rounds and their spread are printed. Target: the window within 1.15. All three must draw
// the same last frame. A second argument names another loader_wince to time (a build before a
// change).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"
#include "timedemo_figures.h"

namespace {

using Figures = n7q_test::TimedemoFigures;
using n7q_test::TimedemoParse;

struct Side {
  const char* name;
  std::string launch;
  bool shots;  // a folder "shots" in the data folder for the periodic shots
  long ms = 0;
  n7q_test::RatioRounds ratio;
};

// One run; an X server that did not come up in time (a loaded machine) gets two more tries.
const char* loader = N7Q_LOADER;

bool Run(const Side& side, Figures* f) {
  auto shotsFolder = [](const std::string& dir) { return system(("mkdir -p '" + dir + "/shots'").c_str()) == 0; };
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<std::string> lines;
    std::string launch = side.launch;
    if (side.shots) launch += " WINCE_SCREEN_SHOTS=shots WINCE_SCREEN_SHOT_MS=15";
    if (!n7q_test::RunImageForBench(loader, N7Q_APP_DIR, N7Q_SOURCE_DIR, "timedemo.n7q", "", &lines, launch,
                                    side.shots ? std::function<bool(const std::string&)>(shotsFolder) : nullptr))
      return false;
    *f = TimedemoParse(lines);
    if (f->found) return true;
    fprintf(stderr, "%s: no figures (try %d):\n", side.name, attempt + 1);
    for (const std::string& line : lines) fputs(line.c_str(), stderr);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  if (rounds < 1) rounds = 5;
  if (argc > 2) loader = argv[2];
  // Display numbers from 99 up are where other xvfb-run -a start their search.
  const std::string window = "xvfb-run -a -n " + std::to_string(200 + getpid() % 700) +
                             " -s '-screen 0 800x700x24 -nocursor' env WINCE_WINDOW=1";
  Side sides[] = {{"headless", "env -u DISPLAY", false, 0, {}},
                  {"window", window, false, 0, {}},
                  {"shots 15 ms", "env -u DISPLAY", true, 0, {}}};
  for (int round = 0; round < rounds; ++round) {
    Figures f[3];
    for (int i = 0; i < 3; ++i) {
      if (!Run(sides[i], &f[i])) {
        fprintf(stderr, "round %d: %s failed\n", round, sides[i].name);
        return 1;
      }
      if (f[i].checksum != f[0].checksum) {
        fprintf(stderr, "round %d: %s drew another last frame (%ld, %ld)\n", round, sides[i].name, f[i].checksum,
                f[0].checksum);
        return 1;
      }
      sides[i].ms += f[i].ms;
      sides[i].ratio.Add(static_cast<double>(f[i].ms) / f[0].ms);
    }
  }
  printf("%-14s %10s   %-32s %8s\n", "3000 frames", "mean ms", "over headless: median (spread)", "target");
  for (const Side& side : sides) {
    printf("%-14s %10.0f   ", side.name, double(side.ms) / rounds);
    side.ratio.Print(stdout);
    printf(" %8s\n", &side == &sides[1] ? "1.15" : "-");
  }
  return 0;
}
