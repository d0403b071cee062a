// Fake sleep roles: each slice recorded, moving the fake clock on by its length.
#include "host/host_sleep.h"

#include "host_fake_control.h"

namespace n7q_test {
std::vector<int> sleep_slices;
}  // namespace n7q_test

void HostSleepSlice(int ms, int64_t) {
  n7q_test::sleep_slices.push_back(ms);
  n7q_test::ticks_ms += ms;
}
