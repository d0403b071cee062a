// Host step plus zero sleep slice (a yield's host cost) per second: loader_linux's over SDL's
// dummy video driver here, loader_wince's over the Windows CE layer in pump_bench_wince (run
// under qemu-arm beside it), with an empty queue and with 100 messages posted before each
// call; both and the ratio of the costs per call.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

#include "host/host_platform.h"
#include "pump_bench_loop.h"

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("N7Q_HEADLESS", "1", 1);
  if (HostPlatformInit() != 0) {
    fprintf(stderr, "pump_bench: SDL did not start\n");
    return 1;
  }
  auto post = [](int n) {
    SDL_Event e = {};
    e.type = SDL_USEREVENT;
    for (int i = 0; i < n; ++i) SDL_PushEvent(&e);
  };
  double linuxEmpty = pump_bench::CallsPerSecond(0, post);
  double linuxPosted = pump_bench::CallsPerSecond(100, post);
  HostPlatformTerminate();

  double winceEmpty = 0, wincePosted = 0;
  FILE* run = popen("cd /tmp && qemu-arm " N7Q_PUMP_WINCE " 2>&1", "r");
  if (!run || fscanf(run, "%lf %lf", &winceEmpty, &wincePosted) != 2) {
    fprintf(stderr, "pump_bench: loader_wince's half did not run\n");
    if (run) pclose(run);
    return 1;
  }
  pclose(run);
  printf("queue            loader_linux calls/s   loader_wince calls/s   cost wince/linux   target\n");
  printf("empty            %20.0f   %20.0f   %16.2f   %6.2f\n", linuxEmpty, winceEmpty, linuxEmpty / winceEmpty, 1.25);
  printf("100 posted       %20.0f   %20.0f   %16.2f   %6.2f\n", linuxPosted, wincePosted, linuxPosted / wincePosted, 1.25);
  return 0;
}
