// Time roles: the wall clock. Times are 64-bit millisecond counts.
#pragma once

#include <stdint.h>

// Milliseconds since 1970-01-01 UTC; -1 on failure.
int64_t HostTimeUtcMs();
// Offset of local time from UTC in milliseconds, positive east of Greenwich.
int64_t HostTimeLocalOffsetMs();
