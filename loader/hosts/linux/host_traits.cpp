// What sets loader_linux apart (posix_traits.h, which the test host shares).
#include "host/host_traits.h"
#include "posix_traits.h"

const HostTraits* HostTraitsGet() { return &kLinuxTraits; }
