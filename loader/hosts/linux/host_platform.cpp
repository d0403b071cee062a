// Platform roles: SDL start-up and stop, the input settings, the yield wake-up, debug output,
// process exit and random words (the device facts are in host_device.cpp).
#include "host/host_platform.h"
#include "host/host_upcalls.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "sdl_host.h"

int SdlInit() {
  // Without a display SDL draws nowhere: its dummy driver keeps the event queue working.
  if (HostHeadlessRequested()) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    printf("error initialising SDL: %s\n", SDL_GetError());
    fflush(stdout);
    return 1;
  }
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

void SdlQuitAll() { SDL_Quit(); }

int HostPlatformInit() { return SdlInit(); }
void HostPlatformTerminate() { SdlQuitAll(); }

void HostApplyConfig() { SdlInputInit(); }
// Nothing of the host's own to do first: the device core queues the Device event.
void HostDeviceNotify(int kind, int value) { DeviceNotify(kind, value); }
// A paused host sleeps in SDL_WaitEvent: an event of no meaning of its own wakes it to look
// at the run state again.
void HostYieldWake() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event wake = {};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}


void HostDebugPrint(const char* text) {
  if (!text) return;
  size_t n = 0;
  while (text[n]) n++;
  while (n > 0) {
    ssize_t w = write(1, text, n);
    if (w <= 0) return;
    text += w;
    n -= (size_t)w;
  }
}

void HostExit(int status) { exit(status); }

namespace {

const char kRandomSource[] = "/dev/urandom";
// -1 until first use; kRandomUnavailable once the source could not be opened, so that a
// missing source is reported once and not at every call.
constexpr int kRandomUnavailable = -2;
int random_fd = -1;

void HostRandomClose() {
  if (random_fd >= 0) close(random_fd);
  random_fd = -1;
}

}  // namespace

uint32_t HostRandomWord() {
  if (random_fd == kRandomUnavailable) return 0;
  if (random_fd < 0) {
    int fd = open(kRandomSource, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      random_fd = kRandomUnavailable;
      ReportError("error opening %s: %d", kRandomSource, error);
      DebugBreakIfAttached();
      return 0;
    }
    random_fd = fd;
    atexit(HostRandomClose);
  }
  uint8_t bytes[4];
  ssize_t got;
  do {
    got = read(random_fd, bytes, sizeof(bytes));
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof(bytes))) return 0;
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

