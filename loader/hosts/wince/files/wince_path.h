// The 16-bit form of host paths, which every file call of the system takes (host_path.cpp).
#pragma once

#include <stdint.h>

#include "wince_api.h"

// Units a 16-bit path may take with its terminator.
enum : uint32_t { kWidePathUnits = 128 };

// The 16-bit form of a host path into out (units with the terminator); false when it does
// not fit. A data folder at the top of the device is "" (folders end without a backslash),
// so the empty path, a drive's own folder there, is the top folder, a lone backslash.
bool PathToWide(const char* path, wce::WCHAR* out, uint32_t units);
