// Fake platform and device roles for the 32-bit x86 test build.
#include <stdlib.h>

#include <string>

#include "host/host_platform.h"
#include "host_fake_control.h"

namespace n7q_test {
// Platform, device, debug, exit and random calls get fixed or test-chosen answers, with platform
// starts and stops counted and debug text gathered in one string.
std::string debug_output;
int device_init_result = 0;
int platform_init_result = 0;
int platform_init_calls = 0;
int platform_terminate_calls = 0;
int device_int_answer = -1;
}  // namespace n7q_test

using namespace n7q_test;

int HostPlatformInit() {
  platform_init_calls++;
  return platform_init_result;
}
void HostPlatformTerminate() { platform_terminate_calls++; }
int HostDeviceInit() { return device_init_result; }
void HostDeviceTerminate(uint32_t) {}
void HostApplyConfig() {}
int HostDeviceGetInt(int) { return device_int_answer; }
const char* HostDeviceGetString(int) { return ""; }
void HostDeviceKeepAwake(int, int) {}
void HostDeviceNotify(int, int) {}
void HostYieldWake() {}
// A null text adds nothing; appending a null pointer to a std::string would be undefined.
void HostDebugPrint(const char* text) { debug_output += text ? text : ""; }
void HostExit(int status) { exit(status); }
// The same word on each call keeps runs repeatable.
uint32_t HostRandomWord() { return 0x12345678u; }
int HostExec(const char*) { return 1; }
