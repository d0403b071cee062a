// loader_wince's traits record (host/host_traits.h), which HostTraitsGet answers. Its
// capability members are this host's own functions; a test stands in for one by assigning
// the member (and puts it back).
#pragma once

#include "host/host_memory.h"
#include "host/host_traits.h"

extern HostTraits wince_traits;
// Reserved address space over VirtualAlloc (host_memory.cpp).
extern const HostReserveOps kWinceReserveOps;
