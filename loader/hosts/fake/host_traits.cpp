// The fake host's traits: loader_linux's by default, with the display's give-back counted;
// tests set any other set of facts.
#include "host/host_traits.h"

#include "host_fake_control.h"
#include "posix_traits.h"

namespace n7q_test {

int release_display_calls = 0;

namespace {

void ReleaseDisplayCounted() { ++release_display_calls; }

constexpr HostTraits FakeTraits() {
  HostTraits traits = kLinuxTraits;
  traits.releaseDisplay = ReleaseDisplayCounted;
  return traits;
}

}  // namespace

// Constant-initialised: the record is there before anything asks.
constinit HostTraits host_traits = FakeTraits();

void TraitsReset() { host_traits = FakeTraits(); }

}  // namespace n7q_test

const HostTraits* HostTraitsGet() { return &n7q_test::host_traits; }
