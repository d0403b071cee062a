// Fake timer roles for the 32-bit x86 test build: the tick counter moves only when a test
// moves it.
#include "host/host_timer.h"

#include "host_fake_control.h"

namespace n7q_test {
int64_t ticks_ms = 0;
}  // namespace n7q_test

int HostTimerInit() { return 0; }

void HostTimerTerminate() {}

int HostTimerGetInt(int property) { return property == 0 ? 1 : -1; }

// 32 bits wide, as loader_linux's counter: a clock set near 2^32 wraps as the real one does.
int64_t HostTimerGetTicks() { return n7q_test::ticks_ms & 0xFFFFFFFF; }
