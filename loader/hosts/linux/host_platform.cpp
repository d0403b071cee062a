// Platform roles of loader_linux: SDL's start-up and stop, the vector unit the kernel named
// and the ARM kernel's cache flush; it has no extensions of its own.
#include "host/host_platform.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "device_facts.h"
#include "sdl_host.h"

int SdlInit() {
  // Without a display SDL draws nowhere: its dummy driver keeps the event queue working.
  if (HostPlatformHeadlessRequested()) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    printf("error initialising SDL: %s\n", SDL_GetError());
    fflush(stdout);
    return 1;
  }
  QuitSignalsInstall();
  SdlDisplayWatch();
  // Key events then carry their character.
  SDL_EnableUNICODE(1);
  // A debug break must not end the process when no debugger is attached.
  if (signal(SIGTRAP, SIG_IGN) == SIG_ERR) {
    printf("error setting SIGTRAP handler");
    fflush(stdout);
    return 1;
  }
  return 0;
}

void SdlQuitAll() {
  QuitSignalsRelease();
  // A lost display's connection cannot be closed: the video goes with the process.
  if (SdlDisplayConnectionLost()) SDL_QuitSubSystem(SDL_WasInit(SDL_INIT_EVERYTHING) & ~SDL_INIT_VIDEO);
  else SDL_Quit();
}

int HostPlatformInit() { return SdlInit(); }
void HostPlatformTerminate() { SdlQuitAll(); }

// loader_linux has no extensions of its own.
void HostPlatformExtensionsRegister() {}

int HostPlatformCpuHasVectorUnit() { return DeviceFactsGet()->neon ? 1 : 0; }

// ---- Cache flush of the ARM Linux kernel ----
int HostPlatformCacheFlush(void* start, uint32_t length) {
  // __ARM_NR_cacheflush (0xF0002); the third argument (flags) must be 0.
  uintptr_t begin = reinterpret_cast<uintptr_t>(start);
  return static_cast<int>(syscall(0xF0002, begin, begin + length, 0));
}
