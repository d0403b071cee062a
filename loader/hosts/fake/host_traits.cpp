// The fake host's traits: loader_linux's by default; tests set any other set of facts.
#include "host/host_traits.h"

#include "host_fake_control.h"
#include "posix_traits.h"

namespace n7q_test {

// Constant-initialised: the record is there before anything asks.
HostTraits host_traits = kLinuxTraits;

void HostTraitsReset() { host_traits = kLinuxTraits; }

}  // namespace n7q_test

const HostTraits* HostTraitsGet() { return &n7q_test::host_traits; }
