// Fake poll roles: each step counted and handed to the test's hook.
#include "host/host_poll.h"

#include "host_fake_control.h"

namespace n7q_test {
int poll_calls = 0;
void (*on_poll)(int64_t now) = nullptr;
}  // namespace n7q_test

void HostPollEvents(int64_t now) {
  n7q_test::poll_calls++;
  if (n7q_test::on_poll) n7q_test::on_poll(now);
}
