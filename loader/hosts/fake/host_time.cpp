// Fake clock roles for the 32-bit x86 test build: time moves only when a test moves it,
// except the wall clock, which timed waits need for real.
#include <time.h>

#include "host/host_time.h"
#include "host_fake_control.h"

namespace n7q_test {
int64_t ticks_ms = 0;
int64_t local_offset_ms = 0;
int local_offset_calls = 0;
}  // namespace n7q_test

int HostTimerInit() { return 0; }
void HostTimerTerminate() {}
int HostTimerGetInt(int property) { return property == 0 ? 1 : -1; }
// 32 bits wide, as loader_linux's counter: a clock set near 2^32 wraps as the real one does.
int64_t HostTimerGetTicks() { return n7q_test::ticks_ms & 0xFFFFFFFF; }
int64_t HostTimeUtcMs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
int64_t HostTimeLocalOffsetMs() {
  n7q_test::local_offset_calls++;
  return n7q_test::local_offset_ms;
}
