// A timedemo run by the loader against the same engine as a plain static program: the
// renderer of tests/apps/timedemo_engine.c draws 3000 frames of 320 x 480 5-6-5 pixels, once
// as an application image run by loader_linux off screen under qemu-arm (each frame presented
// through the Surface module) and once as timedemo_static (each frame copied into a device
// buffer). Each side times its own frames, so neither start-up counts. The two run in turn,
// round after round; each round gives one ratio (the static program's time over the image's,
// 1.0 = as fast), and the median of the rounds and their spread are printed. Target: at
// least 0.95. Both must draw the same last frame. Then the image alone, reading the clock as
// a game does, on loader_linux and on loader_wince at the same surface: loader_linux's time
// over loader_wince's (target: at least 0.97).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"
#include "timedemo_figures.h"

namespace {

using Figures = n7q_test::TimedemoFigures;
using n7q_test::TimedemoParse;

// Clock reads a frame in the comparison of the two programs: a game engine that times its
// work read the clock about 140,000 times a second.
constexpr int kClockReads = 30;

bool RunStatic(std::vector<std::string>* lines) {
  FILE* run = popen("qemu-arm " N7Q_TIMEDEMO_STATIC " 2>&1", "r");
  if (!run) return false;
  char line[256];
  lines->clear();
  while (fgets(line, sizeof line, run)) lines->push_back(line);
  return pclose(run) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  if (rounds < 1) rounds = 5;
  n7q_test::RatioRounds ratio;
  long staticMs = 0, imageMs = 0;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> lines;
    if (!RunStatic(&lines)) {
      fprintf(stderr, "round %d: the static program failed\n", round);
      return 1;
    }
    Figures plain = TimedemoParse(lines);
    if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "timedemo.n7q", "", &lines)) return 1;
    Figures image = TimedemoParse(lines);
    if (!plain.found || !image.found) {
      fprintf(stderr, "round %d: a side gave no figures\n", round);
      for (const std::string& line : lines) fputs(line.c_str(), stderr);
      return 1;
    }
    if (plain.checksum != image.checksum) {
      fprintf(stderr, "round %d: the two drew different frames (%ld, %ld)\n", round, plain.checksum, image.checksum);
      return 1;
    }
    ratio.Add(static_cast<double>(plain.ms) / image.ms);
    staticMs += plain.ms, imageMs += image.ms;
  }
  printf("%-22s %10s %10s   %s %8s\n", "3000 frames", "static ms", "image ms", "ratio: median (spread)", "target");
  printf("%-22s %10.0f %10.0f   ", "timedemo", double(staticMs) / rounds, double(imageMs) / rounds);
  ratio.Print(stdout);
  printf(" %8s\n", "0.95");

  // The same image on both programs at the same 320 x 480 surface, reading the loader's clock
  // as a game does (kClockReads a frame): loader_linux's time over loader_wince's, in turn.
  n7q_test::RatioRounds programs;
  long linuxMs = 0, winceMs = 0;
  const std::string clock = "[Timedemo]\nClockReads = " + std::to_string(kClockReads) + "\n";
  for (int round = 0; round < rounds; ++round) {
    Figures sides[2];
    for (int k = 0; k < 2; ++k) {
      bool wince = (k + round) % 2 == 1;  // each program goes first in every other round
      std::vector<std::string> lines;
      if (!n7q_test::RunImageForBench(wince ? N7Q_LOADER_WINCE : N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR,
                                      "timedemo.n7q", clock, &lines,
                                      wince ? "WINCE_PANEL=320x480" : n7q_test::kBenchHeadless))
        return 1;
      sides[wince] = TimedemoParse(lines);
      if (!sides[wince].found) {
        fprintf(stderr, "round %d: %s gave no figures\n", round, wince ? "loader_wince" : "loader_linux");
        for (const std::string& line : lines) fputs(line.c_str(), stderr);
        return 1;
      }
    }
    if (sides[0].checksum != sides[1].checksum) {
      fprintf(stderr, "round %d: the programs drew different frames (%ld, %ld)\n", round, sides[0].checksum,
              sides[1].checksum);
      return 1;
    }
    programs.Add(static_cast<double>(sides[0].ms) / sides[1].ms);
    linuxMs += sides[0].ms, winceMs += sides[1].ms;
  }
  printf("%-22s %10s %10s   %s %8s\n", "3000 frames", "linux ms", "wince ms", "ratio: median (spread)", "target");
  printf("%-22s %10.0f %10.0f   ", "timedemo, clock reads", double(linuxMs) / rounds, double(winceMs) / rounds);
  programs.Print(stdout);
  printf(" %8s\n", "0.97");
  return 0;
}
