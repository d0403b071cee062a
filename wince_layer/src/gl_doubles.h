// The GL ES and EGL doubles, for the library loader: whether a module name is one of them,
// and its exports.
#pragma once

#include "wince_api.h"

namespace wce {

// 1 when name (a module name, folded) is one of the doubles and the device has it.
bool GlDoublePresent(LPCWSTR name);
// The entry of a present double by export name; null otherwise. Lock not held.
void* GlDoubleEntry(LPCWSTR name, const char* export_name);

}  // namespace wce
