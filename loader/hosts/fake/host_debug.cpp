// Fake debug roles for the 32-bit x86 test build: the debug output is kept.
#include "host/host_debug.h"

#include "host_fake_control.h"

namespace n7q_test {
std::string debug_output;
}  // namespace n7q_test

void HostDebugPrint(const char* text) { n7q_test::debug_output += text ? text : ""; }
