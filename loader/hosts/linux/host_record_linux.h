// OSS recording's device calls: one table, the system's by default; tests plug in their own
// device.
#pragma once

#include <stddef.h>
#include <sys/types.h>

struct DspCalls {
  int (*open)(const char* path, int flags);
  // The OSS requests: value in, and the driver's answer out.
  int (*ioctl)(int fd, unsigned long request, int* value);
  ssize_t (*read)(int fd, void* buffer, size_t bytes);
  int (*close)(int fd);
};

// Replaces the calls (NULL: the system's); gives the previous table.
const DspCalls* DspCallsSet(const DspCalls* calls);
