// Clock roles over the POSIX clocks: the time of day in UTC and the local time's offset.
#include "host/host_time.h"

#include <sys/time.h>
#include <time.h>

int64_t HostTimeUtcMs() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return -1;
  return (int64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

int64_t HostTimeLocalOffsetMs() {
  time_t now = time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) return 0;
  return (int64_t)local.tm_gmtoff * 1000;
}
