// Fake release roles for the 32-bit x86 test build: each give-back counted.
#include "host/host_release.h"

#include "host_fake_control.h"

namespace n7q_test {
int release_display_calls = 0;
}  // namespace n7q_test

void HostReleaseDisplay() { ++n7q_test::release_display_calls; }
