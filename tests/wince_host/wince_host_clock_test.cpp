// The host clock: calendar arithmetic, UTC time that never falls and never jumps during the
// run, the zone offset in whole minutes, the timer property.

#include <gtest/gtest.h>

#include "host/host_upcalls.h"
#include "host/host_time.h"
#include "host/host_timer.h"
#include "host_fixture.h"
#include "wince_api.h"
#include "clock/wince_clock.h"
#include "wince_control.h"

using namespace wce;

namespace {

SYSTEMTIME Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

TEST(SystemTimeToMsTest, Table) {
  struct Row {
    SYSTEMTIME time;
    int64_t ms;  // since 1970-01-01 (worked out apart, by the civil calendar)
  } rows[] = {
      {Date(1970, 1, 1), 0},
      {Date(1970, 1, 1, 0, 0, 1), 1000},
      {Date(1972, 2, 29), 68169600000},   // 1972 is a leap year
      {Date(1972, 3, 1), 68256000000},    // so February counts 29 days
      {Date(2000, 3, 1), 951868800000},   // divisible by 400: leap
      {Date(2100, 3, 1), 4107542400000},  // divisible by 100 only: not
      {Date(2026, 12, 18, 22, 12, 9, 345), 1797631929345},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SystemTimeToMs(1970, &row.time), row.ms) << row.time.wYear << "-" << row.time.wMonth;
  }
  EXPECT_EQ(DaysBetweenYears(1970, 1970), 0);
  EXPECT_EQ(DaysBetweenYears(1972, 1970), 0);
  EXPECT_EQ(DaysBetweenYears(1900, 1901), 365);
  EXPECT_EQ(DaysBetweenYears(2000, 2001), 366);
  SYSTEMTIME jan2 = Date(1601, 1, 2);
  EXPECT_EQ(SystemTimeToMs(1601, &jan2), 86400000);
}

class ClockTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    WinceClockHold();
    SYSTEMTIME now = Date(2026, 12, 18, 22, 12, 9, 345);
    SetSystemTime(&now);
    ASSERT_EQ(HostTimerInit(), 0);
  }
  static constexpr int64_t kNow = 1797631929345;
};

TEST_F(ClockTest, UtcIsTheSystemTimeAndAdvancesWithTheCounter) {
  EXPECT_EQ(HostTimeUtcMs(), kNow);
  int64_t ticks = HostTimerGetTicks();
  WinceClockAdvance(1500);
  EXPECT_EQ(HostTimerGetTicks(), ticks + 1500);
  EXPECT_EQ(HostTimeUtcMs(), kNow + 1500);
}

TEST_F(ClockTest, UtcNeverFallsWhenTheCounterStepsBack) {
  WinceClockAdvance(10000);
  int64_t before = HostTimeUtcMs();
  int64_t ticks = HostTimerGetTicks();
  WinceClockStepCounter(-5000000);  // five seconds back
  EXPECT_EQ(HostTimerGetTicks(), ticks);
  EXPECT_EQ(HostTimeUtcMs(), before);
  WinceClockAdvance(20);
  EXPECT_EQ(HostTimeUtcMs(), before + 20) << "and goes on from there";
  WinceClockStepCounter(-1000);  // a millisecond back, then forward again past it
  WinceClockAdvance(3);
  EXPECT_EQ(HostTimeUtcMs(), before + 22);
}

TEST_F(ClockTest, AClockChangeDuringTheRunDoesNotMoveIt) {
  WinceClockAdvance(100);
  SYSTEMTIME earlier = Date(2001, 1, 1);
  SetSystemTime(&earlier);
  EXPECT_EQ(HostTimeUtcMs(), kNow + 100);
  ASSERT_EQ(HostTimerInit(), 0);  // the next Timer start takes it
  EXPECT_EQ(HostTimeUtcMs(), SystemTimeToMs(1970, &earlier));
}

TEST_F(ClockTest, WithoutAPerformanceCounterTheTickCounterCounts) {
  // Every ask for the frequency is refused, as on a system without the counter.
  for (int i = 0; i < 10; ++i) WinceFailCall("QueryPerformanceFrequency", 1, ERROR_INVALID_PARAMETER);
  ASSERT_EQ(HostTimerInit(), 0);
  int64_t ticks = HostTimerGetTicks();
  WinceClockAdvance(250);
  EXPECT_EQ(HostTimerGetTicks(), ticks + 250);
  EXPECT_EQ(HostTimeUtcMs(), kNow + 250);
  EXPECT_LE(WinceCallsOf("QueryPerformanceFrequency"), 10);
}

struct OffsetRow {
  int32_t bias_minutes;  // UTC = local + bias
  int64_t offset_ms;
};
const OffsetRow kOffsets[] = {{0, 0}, {-120, 7200000}, {300, -18000000}, {-330, 19800000}};

TEST_F(ClockTest, LocalOffsetTable) {
  for (const OffsetRow& row : kOffsets) {
    WinceSetZone(row.bias_minutes);
    EXPECT_EQ(HostTimeLocalOffsetMs(), row.offset_ms) << row.bias_minutes;
  }
}

// The UTC read that follows the local one lands a few milliseconds later (the layer's hook
// before each read of the system time moves the clock).
int straddle_ms = 0;
void Straddle() {
  if (straddle_ms) WinceClockAdvance(static_cast<uint32_t>(straddle_ms));
}

TEST_F(ClockTest, TwoReadsAcrossATickStillGiveWholeMinutes) {
  wince_hooks.systemTimeRead = Straddle;
  for (const OffsetRow& row : kOffsets) {
    WinceSetZone(row.bias_minutes);
    for (int ms : {1, 7, 29999}) {
      straddle_ms = ms;
      EXPECT_EQ(HostTimeLocalOffsetMs(), row.offset_ms) << row.bias_minutes << " " << ms;
    }
    straddle_ms = 0;
  }
}

TEST_F(ClockTest, TimerProperties) {
  ApplicationThreadEnter();
  EXPECT_EQ(HostTimerGetInt(0), 1);
  EXPECT_TRUE(ErrorsTaken().empty());
  for (int property : {1, 2, -1, 99}) {
    EXPECT_EQ(HostTimerGetInt(property), -1);
    EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrTimer, 1, kErrorLevelRejected}})) << property;
  }
}

}  // namespace
