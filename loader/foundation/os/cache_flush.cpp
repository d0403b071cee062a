#include "os/cache_flush.h"

#if defined(__arm__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

int CpuCacheFlush(void* start, uint32_t length) {
#if defined(__arm__)
  // __ARM_NR_cacheflush (0xF0002); the third argument (flags) must be 0.
  uintptr_t begin = reinterpret_cast<uintptr_t>(start);
  return static_cast<int>(syscall(0xF0002, begin, begin + length, 0));
#else
  (void)start;
  (void)length;
  return 0;
#endif
}
