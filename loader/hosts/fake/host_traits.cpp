// The fake host's traits: loader_linux's by default; tests set any other set of facts.
#include "host/host_traits.h"

#include "host_fake_control.h"

namespace n7q_test {

namespace {
constexpr HostTraits kLinuxFacts = {
    .threads = 1,
    .guardedMemory = 1,
    .loaderHeapBytes = 10240,
    .extensions = kHostExtSoundRecord,
    .libraryClosed = 1,
    .zlibVersion = "1.2.3",
};
}  // namespace

// Constant-initialised: the record is there before anything asks.
HostTraits host_traits = kLinuxFacts;

void HostTraitsReset() { host_traits = kLinuxFacts; }

}  // namespace n7q_test

const HostTraits* HostTraitsGet() { return &n7q_test::host_traits; }
