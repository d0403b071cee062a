// Yield roles of loader_linux: a paused host sleeps in SDL's event wait (sdl_events.cpp),
// which an event of its own wakes.
#include "host/host_yield.h"

#include "sdl_host.h"

// A paused host sleeps in SDL_WaitEvent: an event of no meaning of its own wakes it to look
// at the run state again.
void HostYieldWake() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event wake = {};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}
