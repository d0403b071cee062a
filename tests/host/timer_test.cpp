// Timer module on the fake clock: due order, replacement, limits, firing passes, readers.
#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <vector>

#include "error_state.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "core_modules_fixture.h"
#include "timer/timer.h"

namespace {

// Drives the timer module with a fake tick count, so no test waits for real time. The callbacks
// append their user string to this one shared list, which therefore shows both what fired and in
// which order. Tests read the clock with TimerElapsedMs and hand a time of their own to
// TimerFireDue, often ahead of the clock. Advance moves just the tick count, which decides when a
// newly set timer falls due.
std::vector<std::string> fired;

N7Q_APPCALL int Record(void*, void* user) {
  fired.push_back(static_cast<const char*>(user));
  return static_cast<int>(fired.size());
}

const char* kLater = "later";
N7Q_APPCALL int SetsAnother(void*, void* user) {
  fired.push_back(static_cast<const char*>(user));
  n7qTimerSet(0, Record, const_cast<char*>(kLater));
  return 0;
}

// Setting and cancelling must pass this same pointer, since a timer is found by its callback and
// user pointer.
const char* kVictim = "victim";
N7Q_APPCALL int CancelsVictim(void*, void* user) {
  fired.push_back(static_cast<const char*>(user));
  n7qTimerCancel(Record, const_cast<char*>(kVictim));
  return 0;
}

void* Tag(const char* s) { return const_cast<char*>(s); }

class TimerTest : public n7q_test::CoreModulesTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so the modules it starts already read 1000.
    n7q_test::ticks_ms = 1000;
    CoreModulesTest::SetUp();
    fired.clear();
  }
  void Advance(int64_t ms) { n7q_test::ticks_ms += ms; }
};

TEST_F(TimerTest, FireInDueOrderAndEqualTimesInSettingOrder) {
  ASSERT_EQ(0, n7qTimerSet(30, Record, Tag("c")));
  ASSERT_EQ(0, n7qTimerSet(10, Record, Tag("a1")));
  ASSERT_EQ(0, n7qTimerSet(10, Record, Tag("a2")));
  ASSERT_EQ(0, n7qTimerSet(10, Record, Tag("a3")));
  ASSERT_EQ(0, n7qTimerSet(20, Record, Tag("b")));
  int64_t now = TimerElapsedMs();
  EXPECT_EQ(10, TimerMsUntilNext(now));
  EXPECT_EQ(0, TimerFireDue(now + 9));
  EXPECT_TRUE(fired.empty());
  // The three timers at 10 and the one at 20 fire; "c", due at 30, stays and is 10 ms away.
  EXPECT_EQ(4, TimerFireDue(now + 20));
  EXPECT_EQ((std::vector<std::string>{"a1", "a2", "a3", "b"}), fired);
  EXPECT_EQ(10, TimerMsUntilNext(now + 20));
  // "c" is 70 ms overdue here, and the wait is 0 rather than negative.
  EXPECT_EQ(0, TimerMsUntilNext(now + 100));
}

TEST_F(TimerTest, SettingAPairAgainKeepsOneTimerAtTheLaterTime) {
  ASSERT_EQ(0, n7qTimerSet(10, Record, Tag("x")));
  Advance(5);
  ASSERT_EQ(0, n7qTimerSet(10, Record, Tag("x")));
  int64_t now = TimerElapsedMs();
  // The first setting would leave 5 ms; the second replaced it.
  EXPECT_EQ(10, TimerMsUntilNext(now));
  TimerFireDue(now + 10);
  EXPECT_EQ(1u, fired.size());
}

TEST_F(TimerTest, ThirtyThreeTimersAndCancelErrors) {
  // Never filled in: the 33 pairs differ by address alone.
  static char tags[33][4];
  for (int i = 0; i < 32; ++i) ASSERT_EQ(0, n7qTimerSet(100, Record, tags[i])) << i;
  EXPECT_EQ(1, n7qTimerSet(100, Record, tags[32]));
  EXPECT_EQ(2, GetError(kTimerErrorDevice));
  // One of the 32: cancelled first, so there is room.
  EXPECT_EQ(0, n7qTimerSet(200, Record, tags[5]));
  EXPECT_EQ(1, n7qTimerCancel(Record, tags[32]));
  EXPECT_EQ(4, GetError(kTimerErrorDevice));
  // The table is still full, yet the missing callback is what gets reported.
  EXPECT_EQ(1, n7qTimerSet(1, nullptr, nullptr));
  EXPECT_EQ(1, GetError(kTimerErrorDevice));
}

TEST_F(TimerTest, TimersSetOrCancelledInsideACallback) {
  int64_t now = TimerElapsedMs();
  ASSERT_EQ(0, n7qTimerSet(0, SetsAnother, Tag("setter")));
  TimerFireDue(now);
  // Due at the pass's own time: fired in the same pass.
  EXPECT_EQ((std::vector<std::string>{"setter", "later"}), fired);

  fired.clear();
  ASSERT_EQ(0, n7qTimerSet(0, CancelsVictim, Tag("canceller")));
  // Due within the pass below, but after the canceller, which removes it first.
  ASSERT_EQ(0, n7qTimerSet(5, Record, Tag(kVictim)));
  TimerFireDue(now + 10);
  EXPECT_EQ((std::vector<std::string>{"canceller"}), fired);
  // INT_MAX means no timer is left.
  EXPECT_EQ(INT_MAX, TimerMsUntilNext(now + 10));
}

TEST_F(TimerTest, LongTimersAndTickWrapNeverFireEarly) {
  int64_t now = TimerElapsedMs();
  ASSERT_EQ(0, n7qTimerSet(0x90000000u, Record, Tag("far")));
  // 0x90000000 ms exceeds INT_MAX, so the wait is capped instead of turning negative.
  EXPECT_EQ(INT_MAX, TimerMsUntilNext(now));
  EXPECT_EQ(0, TimerFireDue(now + 1000));
  EXPECT_TRUE(fired.empty());

  // The 32-bit host tick counter wraps: the clock goes on instead of back.
  ModuleStop(kModTimer);
  n7q_test::ticks_ms = 0xFFFFFF00;
  ASSERT_EQ(0, ModuleStart(kModTimer));
  int64_t before = TimerElapsedMs();
  ASSERT_EQ(0, n7qTimerSet(0x200, Record, Tag("wrap")));
  n7q_test::ticks_ms = 0x100;  // 0x200 ms later, after the wrap
  int64_t after = TimerElapsedMs();
  EXPECT_EQ(before + 0x200, after);
  EXPECT_EQ(0, TimerMsUntilNext(after));
  // One tick earlier, 0x1FF ms have elapsed, so 1 ms remains.
  n7q_test::ticks_ms = 0x0FF;
  EXPECT_EQ(1, TimerMsUntilNext(TimerElapsedMs()));
}

TEST_F(TimerTest, ClockReaders) {
  int64_t a = n7qTimerGetMs();
  Advance(250);
  EXPECT_EQ(a + 250, n7qTimerGetMs());
  EXPECT_EQ(n7qTimerGetMs(), n7qTimerGetRunMs());
  EXPECT_GT(n7qTimerGetUTC(), 1600000000000LL);
  EXPECT_EQ(1, n7qTimerGetInt(0));

  // The next image starts the module again; its clock goes on from where it was.
  ModuleStop(kModTimer);
  Advance(40);
  ASSERT_EQ(0, ModuleStart(kModTimer));
  // 250 + 40: time spent stopped counts too.
  EXPECT_EQ(a + 290, n7qTimerGetMs());

  // The local offset is asked of the host once a second at most.
  n7q_test::local_offset_ms = 3600000;
  n7q_test::local_offset_calls = 0;
  EXPECT_EQ(3600000, n7qTimerGetLocaltimeOffset());
  n7q_test::local_offset_ms = 7200000;
  Advance(1000);
  // Exactly 1000 ms later the kept offset still serves; at 1001 the host is asked again.
  EXPECT_EQ(3600000, n7qTimerGetLocaltimeOffset());
  EXPECT_EQ(1, n7q_test::local_offset_calls);
  Advance(1);
  EXPECT_EQ(7200000, n7qTimerGetLocaltimeOffset());
  EXPECT_EQ(2, n7q_test::local_offset_calls);
  n7q_test::local_offset_ms = 0;
}

TEST_F(TimerTest, NotStartedAnswers) {
  ModuleStop(kModTimer);
  EXPECT_EQ(1, n7qTimerSet(1, Record, Tag("x")));
  EXPECT_EQ(5, GetError(kTimerErrorDevice));
  // Distinct from 0, which means a timer is due.
  EXPECT_EQ(-1, TimerMsUntilNext(0));
}

}  // namespace
