// Host step plus zero sleep slice (a yield's host cost) per second: loader_linux's over SDL's
// dummy video driver here, loader_wince's over the Windows CE layer in pump_bench_wince (run
// under qemu-arm beside it and driven through a pipe), with an empty queue and with 100
// messages posted before each call. The two sides alternate in rounds (each first in turn);
// each round gives one ratio of the costs per call, and the median of the rounds and their
// spread are reported, then where a posted message's time goes on each side.
#include <SDL.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/host_platform.h"
#include "host/host_poll.h"
#include "host/host_sleep.h"
#include "bench_ratio_rounds.h"
#include "pump_bench_loop.h"

namespace {

constexpr int kRounds = 9;

struct WinceHalf {
  pid_t pid = -1;
  FILE* to = nullptr;
  FILE* from = nullptr;
};

bool Start(WinceHalf* w) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return false;
  w->pid = fork();
  if (w->pid < 0) return false;
  if (w->pid == 0) {
    dup2(down[0], 0);
    dup2(up[1], 1);
    close(down[1]);
    close(up[0]);
    if (chdir("/tmp") != 0) _exit(127);
    execlp("qemu-arm", "qemu-arm", N7Q_PUMP_WINCE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(down[0]);
  close(up[1]);
  w->to = fdopen(down[1], "w");
  w->from = fdopen(up[0], "r");
  char line[16];
  return w->to && w->from && fgets(line, sizeof line, w->from) && line[0] == 'r';
}

// One pass of the wince half; 0 when it did not answer.
double WincePass(WinceHalf* w, char kind) {
  double rate = 0;
  fprintf(w->to, "%c\n", kind);
  fflush(w->to);
  return fscanf(w->from, "%lf", &rate) == 1 ? rate : 0;
}

void PushEvents(int n) {
  SDL_Event e = {};
  e.type = SDL_USEREVENT;
  for (int i = 0; i < n; ++i) SDL_PushEvent(&e);
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("N7Q_HEADLESS", "1", 1);
  if (HostPlatformInit() != 0) {
    fprintf(stderr, "pump_bench: SDL did not start\n");
    return 1;
  }
  WinceHalf wince;
  if (!Start(&wince)) {
    fprintf(stderr, "pump_bench: loader_wince's half did not start\n");
    return 1;
  }
  const char kinds[2] = {pump_bench::kEmptyPass, pump_bench::kPostedPass};
  n7q_test::RatioRounds linuxRates[2], winceRates[2], ratios[2];
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      int posted = kinds[k] == pump_bench::kPostedPass ? pump_bench::kPosted : 0;
      double l = 0, w = 0;
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == (round % 2 == 0)) {
          l = pump_bench::PassCallsPerSecond(posted, PushEvents, pump_bench::kPassSeconds);
        } else {
          w = WincePass(&wince, kinds[k]);
        }
      }
      if (w <= 0) {
        fprintf(stderr, "pump_bench: loader_wince's half did not answer\n");
        return 1;
      }
      linuxRates[k].Add(l);
      winceRates[k].Add(w);
      ratios[k].Add(l / w);
    }
  }
  // Where a posted message's time goes: on loader_wince, each of its steps; on loader_linux,
  // the push and the host's handling in a step.
  double post = 0, fetch = 0, dispatch = 0;
  fprintf(wince.to, "%c\n", pump_bench::kBreakdown);
  fflush(wince.to);
  bool broken = fscanf(wince.from, "%lf %lf %lf", &post, &fetch, &dispatch) == 3;
  fprintf(wince.to, "%c\n", pump_bench::kQuit);
  fflush(wince.to);
  waitpid(wince.pid, nullptr, 0);
  const int batches = 400;
  double push = 0, handle = 0;
  for (int b = 0; b < batches; ++b) {
    double t0 = pump_bench::Seconds();
    PushEvents(pump_bench::kPosted);
    double t1 = pump_bench::Seconds();
    HostPollEvents(0);
    HostSleepSlice(0, 0);
    double t2 = pump_bench::Seconds();
    push += t1 - t0, handle += t2 - t1;
  }
  HostPlatformTerminate();

  printf("%d rounds, each side first in turn; medians, the ratio's spread in brackets\n", kRounds);
  printf("queue            loader_linux calls/s   loader_wince calls/s   cost wince/linux (spread)   target\n");
  const char* names[2] = {"empty", "100 posted"};
  for (int k = 0; k < 2; ++k) {
    const n7q_test::RatioRounds& r = ratios[k];
    printf("%-16s %20.0f   %20.0f   %7.2f (%.2f-%.2f)%*s%6.2f\n", names[k], linuxRates[k].Median(),
           winceRates[k].Median(), r.Median(), r.Lowest(), r.Highest(), 10, "", 1.25);
  }
  double per = 1e6 / (batches * pump_bench::kPosted);
  printf("per posted message, us: loader_linux push %.3f, step %.3f", push * per, handle * per);
  if (broken) {
    printf("; loader_wince PostMessageW %.3f, PeekMessageW %.3f, translate and dispatch %.3f", post, fetch,
           dispatch);
  }
  printf("\n");
  return 0;
}
