// Debug roles: the debug output.
#pragma once

#include <stdint.h>

// Debug output (text ends in a newline).
void HostDebugPrint(const char* text);
