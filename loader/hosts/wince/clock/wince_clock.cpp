// Calendar arithmetic of the host clock.
#include "clock/wince_clock.h"

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int64_t DaysBetweenYears(int a, int b) {
  int64_t days = 0;
  for (int year = a; year < b; ++year) days += IsLeap(year) ? 366 : 365;
  return days;
}

// Whole years, then whole months, then days are summed before the time of day: 1 March 1972 from
// 1970 gives 730 + 31 + 29 + 0 = 790 days.
int64_t SystemTimeToMs(int baseYear, const wce::SYSTEMTIME* time) {
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t days = DaysBetweenYears(baseYear, time->wYear);
  for (int month = 1; month < time->wMonth && month <= 12; ++month) {
    days += month == 2 && IsLeap(time->wYear) ? 29 : kMonthDays[month - 1];
  }
  // Days of the month count from 1, so the first adds nothing.
  days += time->wDay - 1;
  return days * 86400000 + time->wHour * 3600000LL + time->wMinute * 60000LL + time->wSecond * 1000LL +
         time->wMilliseconds;
}
