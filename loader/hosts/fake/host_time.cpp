// Fake time roles for the 32-bit x86 test build: the wall clock is real (timed waits need
// it); the local offset is the one a test chooses.
#include "host/host_time.h"

#include <time.h>

#include "host_fake_control.h"

namespace n7q_test {
int64_t local_offset_ms = 0;
int local_offset_calls = 0;
}  // namespace n7q_test

int64_t HostTimeUtcMs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
int64_t HostTimeLocalOffsetMs() {
  n7q_test::local_offset_calls++;
  return n7q_test::local_offset_ms;
}
