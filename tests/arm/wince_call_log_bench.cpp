// What keeping loader_wince's call log costs a fast call: the image tests/apps/gl_bench.c
// (glGetError, each call one logged call of the layer's GL library) run by loader_wince
// under qemu-arm without a call log and with WINCE_CALL_LOG, in turn, each first in every
// other round; each round gives one ratio (the rate without over the rate with), and the
// median of the rounds and their spread are printed. Target: at most 1.5.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

const int kRounds = 7;

// The image's glGetError rate; 0 when it printed none.
double Rate(bool logged) {
  std::vector<std::string> lines;
  if (!n7q_test::RunImageForBench(N7Q_LOADER_WINCE, N7Q_APP_DIR, N7Q_SOURCE_DIR, "gl_bench.n7q", "", &lines,
                                  logged ? "WINCE_CALL_LOG=calls.log" : ""))
    return 0;
  for (const std::string& line : lines) {
    unsigned rate = 0;
    if (sscanf(line.c_str(), "gl_bench: glGetError %u", &rate) == 1) return rate;
  }
  for (const std::string& line : lines) fputs(line.c_str(), stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  n7q_test::RatioRounds ratio;
  double plainSum = 0, loggedSum = 0;
  for (int round = 0; round < rounds; ++round) {
    auto plain = [&] { double r = Rate(false); plainSum += r; return r; };
    auto logged = [&] { double r = Rate(true); loggedSum += r; return r; };
    if (!ratio.AddInTurn(round, plain, logged)) {
      fprintf(stderr, "round %d: a run gave no rate\n", round);
      return 1;
    }
  }
  printf("glGetError calls/s: %.0f without the call log, %.0f with it; cost ", plainSum / rounds, loggedSum / rounds);
  ratio.Print(stdout);
  printf(" (target 1.5)\n");
  return 0;
}
