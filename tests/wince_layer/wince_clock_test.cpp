// The one clock: held and driven, set, stepped back, and read through the time zone.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// SYSTEMTIME has the day of the week between month and day, hence the 0. The tests that care
// compare it with a number of their own.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms = 0) {
  return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

// Compares every field but the day of the week (checked on its own).
void ExpectTime(const SYSTEMTIME& got, const SYSTEMTIME& want) {
  EXPECT_EQ(got.wYear, want.wYear);
  EXPECT_EQ(got.wMonth, want.wMonth);
  EXPECT_EQ(got.wDay, want.wDay);
  EXPECT_EQ(got.wHour, want.wHour);
  EXPECT_EQ(got.wMinute, want.wMinute);
  EXPECT_EQ(got.wSecond, want.wSecond);
  EXPECT_EQ(got.wMilliseconds, want.wMilliseconds);
}

// With the frequency of 1000000 that the first test checks, a count is a microsecond. The check is
// an EXPECT because ASSERT can't be used in a function that returns a value.
int64_t Counter() {
  LARGE_INTEGER c;
  EXPECT_TRUE(QueryPerformanceCounter(&c));
  return c.QuadPart;
}

using ClockTest = WinceTest;

TEST_F(ClockTest, AHeldClockMovesOnlyWhenDriven) {
  WinceClockHold();
  LARGE_INTEGER f;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 1000000);
  DWORD ticks = GetTickCount();
  int64_t counter = Counter();
  EXPECT_EQ(GetTickCount(), ticks);
  // One advance moves both clocks in their own units: 1500 ms are 1500 ticks and 1500000 counts.
  WinceClockAdvance(1500);
  EXPECT_EQ(GetTickCount(), ticks + 1500);
  EXPECT_EQ(Counter(), counter + 1500000);
}

TEST_F(ClockTest, SystemTimeIsSetAndAdvancesWithTheClock) {
  WinceClockHold();
  SYSTEMTIME set = Time(2026, 12, 31, 23, 59, 59, 500);
  ASSERT_TRUE(SetSystemTime(&set));
  SYSTEMTIME now;
  GetSystemTime(&now);
  ExpectTime(now, set);
  EXPECT_EQ(now.wDayOfWeek, 4) << "2026-12-31 is a Thursday";
  // 59.500 s plus 600 ms is 60.100 s, which carries through minute, hour, day, month and year and
  // leaves 100 ms.
  WinceClockAdvance(600);
  GetSystemTime(&now);
  ExpectTime(now, Time(2027, 1, 1, 0, 0, 0, 100));
  SYSTEMTIME bad = Time(2026, 2, 29, 0, 0, 0);
  EXPECT_FALSE(SetSystemTime(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ClockTest, ACounterSteppedBackLeavesSystemTimeAndWaitsAlone) {
  WinceClockHold();
  SYSTEMTIME set = Time(2026, 6, 1, 12, 0, 0);
  SetSystemTime(&set);
  WinceClockAdvance(5000);
  int64_t before = Counter();
  DWORD ticks = GetTickCount();
  // The step is in counts, so -2000000 is two seconds back. The tick count follows the counter,
  // while system time keeps the full 5000 ms advance and reads 12:00:05.
  WinceClockStepCounter(-2000000);
  EXPECT_EQ(Counter(), before - 2000000) << "the counter glitches back";
  EXPECT_EQ(GetTickCount(), ticks - 2000);
  SYSTEMTIME now;
  GetSystemTime(&now);
  ExpectTime(now, Time(2026, 6, 1, 12, 0, 5));
}

struct ZoneRow {
  const char* name;
  int32_t bias;  // minutes, UTC = local + bias
  SYSTEMTIME utc, local;
};

class ZoneTest : public WinceTest, public ::testing::WithParamInterface<ZoneRow> {};

TEST_P(ZoneTest, LocalTimeFollowsTheZone) {
  const ZoneRow& row = GetParam();
  WinceClockHold();
  WinceSetZone(row.bias);
  // The clock is set in UTC and local time is derived as UTC minus the bias: with -120, 23:30 on
  // 31 December becomes 01:30 on 1 January.
  SetSystemTime(&row.utc);
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  ExpectTime(local, row.local);
  ExpectTime(utc, row.utc);
  TIME_ZONE_INFORMATION zone;
  // TIME_ZONE_ID_UNKNOWN is the answer for a zone without daylight saving time, so the bias alone
  // makes the shift.
  EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(zone.Bias, row.bias);
  // The file time conversion must shift by the same bias as GetLocalTime, so both routes have to
  // end at the row's local time.
  FILETIME fu, fl;
  SystemTimeToFileTime(&row.utc, &fu);
  ASSERT_TRUE(FileTimeToLocalFileTime(&fu, &fl));
  SYSTEMTIME back;
  FileTimeToSystemTime(&fl, &back);
  ExpectTime(back, row.local);
}

// The rows cross a year end, a month end and a leap day: in 2028, 01:00 on 1 March less 300
// minutes is 20:00 on 29 February.
INSTANTIATE_TEST_SUITE_P(Rows, ZoneTest, ::testing::Values(
    ZoneRow{"utc", 0, Time(2026, 3, 1, 3, 0, 0), Time(2026, 3, 1, 3, 0, 0)},
    ZoneRow{"plus_2h", -120, Time(2026, 12, 31, 23, 30, 0), Time(2027, 1, 1, 1, 30, 0)},
    ZoneRow{"minus_5h", 300, Time(2026, 3, 1, 3, 0, 0), Time(2026, 2, 28, 22, 0, 0)},
    ZoneRow{"minus_5h_leap_day", 300, Time(2028, 3, 1, 1, 0, 0), Time(2028, 2, 29, 20, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileTimeRow {
  const char* name;
  SYSTEMTIME time;
  uint64_t value;  // 100 ns since 1601-01-01
  WORD day_of_week;
};

class FileTimeTest : public ::testing::TestWithParam<FileTimeRow> {};

TEST_P(FileTimeTest, ConvertsBothWays) {
  const FileTimeRow& row = GetParam();
  FILETIME f;
  ASSERT_TRUE(SystemTimeToFileTime(&row.time, &f));
  // FILETIME is two 32-bit halves. The high one is widened before the shift, as shifting a 32-bit
  // value by 32 is undefined.
  EXPECT_EQ((uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime, row.value);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&f, &back));
  ExpectTime(back, row.time);
  EXPECT_EQ(back.wDayOfWeek, row.day_of_week);
}

// A second is 10000000 units and a day 864000000000. The 1972 row adds 365 + 365 + 31 + 29 = 790
// days to the value of 1970-01-01, so it is right only if 29 February 1972 is counted.
INSTANTIATE_TEST_SUITE_P(Rows, FileTimeTest, ::testing::Values(
    FileTimeRow{"origin", Time(1601, 1, 1, 0, 0, 0), 0, 1},
    FileTimeRow{"one_second_after_1970", Time(1970, 1, 1, 0, 0, 1), 116444736010000000ull, 4},
    FileTimeRow{"leap_1972", Time(1972, 3, 1, 0, 0, 0), 116444736000000000ull + (365 + 365 + 31 + 29) * 864000000000ull, 3},
    FileTimeRow{"leap_2000", Time(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
    FileTimeRow{"no_leap_2100", Time(2100, 3, 1, 0, 0, 0), 157520160000000000ull, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileTimeRefusals, InvalidDatesAndValues) {
  SYSTEMTIME t = Time(2100, 2, 29, 0, 0, 0);
  FILETIME f;
  EXPECT_FALSE(SystemTimeToFileTime(&t, &f)) << "2100 is no leap year";
  t = Time(2026, 13, 1, 0, 0, 0);
  EXPECT_FALSE(SystemTimeToFileTime(&t, &f));
  // The top bit of the high half makes the 64-bit value negative when read as signed, and such a
  // time is refused.
  FILETIME negative{0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &t));
}

// The counter is read without the layer's lock, while the clock is held, run and driven
// from another thread: no read may see half of a change (the time of one anchor with the
// machine time of another), so the counter never goes back, and a held clock reads exactly
// what it was driven to.
TEST_F(ClockTest, TheCounterReadsWholeChangesFromAnyThread) {
  std::atomic<bool> done{false};
  // The readers only count what they see, and the main thread judges the total after they have
  // ended.
  std::atomic<int> backwards{0}, reads{0}, started{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      int64_t last = 0;
      bool first = true;
      while (!done.load()) {
        LARGE_INTEGER c, after;
        QueryPerformanceCounter(&c);
        if (c.QuadPart < last) backwards++;
        // Ticks are whole milliseconds, rounded down: a counter of 1234567 gives 1234 ticks, or
        // 1234000 counts. So ticks times 1000 can pass the later counter read only if time went
        // back.
        DWORD ticks = GetTickCount();
        QueryPerformanceCounter(&after);
        // The tick count is the counter in milliseconds, read between the two.
        if (static_cast<int64_t>(ticks) * 1000 > after.QuadPart || after.QuadPart < c.QuadPart) backwards++;
        last = after.QuadPart;
        reads++;
        if (first) started++, first = false;
      }
    });
  }
  // Every reader reads while the clock changes.
  bool all_reading = WaitUntil("each reader's first read", [&] { return started.load() == 3; });
  // If a reader never started, the loop is skipped rather than the test left: returning with
  // threads still joinable would end the whole program.
  for (int i = 0; all_reading && i < 2000; ++i) {
    WinceClockHold();
    WinceClockAdvance(1);
    LARGE_INTEGER held1, held2;
    QueryPerformanceCounter(&held1);
    QueryPerformanceCounter(&held2);
    EXPECT_EQ(held1.QuadPart, held2.QuadPart) << "a held clock stands still";
    // Running again gives the next hold a moving clock to stop, so each pass changes the clock's
    // state three times under the readers.
    WinceClockRun();
  }
  // The readers loop until this is set, so it must come before the joins.
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_TRUE(all_reading);
  EXPECT_EQ(0, backwards.load());
}

}  // namespace
