// Fake yield roles: each step counted and handed to the test's hook, each sleep slice recorded
// and moving the fake clock on by its length.
#include "host/host_yield.h"
#include "host_fake_control.h"

namespace n7q_test {
std::vector<int> sleep_slices;
int poll_calls = 0;
void (*on_poll)(int64_t now) = nullptr;
}  // namespace n7q_test

void HostPollEvents(int64_t now) {
  n7q_test::poll_calls++;
  if (n7q_test::on_poll) n7q_test::on_poll(now);
}
void HostSleepSlice(int ms, int64_t) {
  n7q_test::sleep_slices.push_back(ms);
  n7q_test::ticks_ms += ms;
}

void HostYieldWake() {}
