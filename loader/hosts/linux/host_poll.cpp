// Poll roles of loader_linux: the host's part of a step is every pending SDL event, through
// the event pump (sdl_events.cpp).
#include "host/host_poll.h"

#include "sdl_host.h"

void HostPollEvents(int64_t) { SdlEventPump(); }
