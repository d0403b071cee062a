// Cache flush of the ARM Linux kernel.
#include "host/host_platform.h"

#include <sys/syscall.h>
#include <unistd.h>

int HostCacheFlush(void* start, uint32_t length) {
  // __ARM_NR_cacheflush (0xF0002); the third argument (flags) must be 0.
  uintptr_t begin = reinterpret_cast<uintptr_t>(start);
  return static_cast<int>(syscall(0xF0002, begin, begin + length, 0));
}
