// Shared answer of the Windows CE host's least bodies: the role has nothing to offer yet.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"

// Records (device, 1, rejected), the "unknown request" error of a property role; -1.
inline int WinceRefuse(uint32_t device) {
  SetError(device, 1, kErrorLevelRejected);
  return -1;
}
