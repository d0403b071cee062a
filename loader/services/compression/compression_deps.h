// What the Compression module takes from the rest of the loader, in one place.
#pragma once

#include <stdint.h>

#include "compression/compression.h"
#include "error_state.h"
#include "host/host_memory.h"
#include "memory/memory.h"

// 1 while the application's entry runs (its heap exists and its code may be the source).
int CompressionAppRunning();
// Open internal-call brackets of the calling thread (0 without a thread record).
int CompressionInternalCallDepth();
// Calls an application's read function the way loader code enters application code.
int32_t CompressionCallSource(CompressionReadCallback callback, CompressionReadRequest* request, void* userData);
