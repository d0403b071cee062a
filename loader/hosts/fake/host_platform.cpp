// Fake platform and device roles for the 32-bit x86 test build.
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
std::string debug_output;
int device_init_result = 0;
int platform_init_result = 0;
int platform_init_calls = 0;
int platform_terminate_calls = 0;
int release_display_calls = 0;
int device_int_answer = -1;
std::vector<int> notify_kinds;
std::vector<uint32_t> random_words;
int random_calls = 0;
int rsa_verify_answer = 1;
std::vector<RsaVerifyCall> rsa_verify_calls;
void (*on_extensions_register)() = nullptr;
}  // namespace n7q_test

namespace {
uint32_t random_state = 0x9E3779B9u;
}  // namespace

using namespace n7q_test;

int HostPlatformInit() {
  platform_init_calls++;
  return platform_init_result;
}
void HostPlatformTerminate() { platform_terminate_calls++; }
int HostDeviceInit() { return device_init_result; }
void HostReleaseDisplay() { ++n7q_test::release_display_calls; }
void HostDeviceTerminate(uint32_t) {}
void HostApplyConfig() {}
int HostDeviceGetInt(int) { return device_int_answer; }
const char* HostDeviceGetString(int) { return ""; }
// The x86 build assumes SSE2.
int HostPlatformCpuHasVectorUnit() { return 1; }
void HostDeviceKeepAwake(int, int) {}
// As the Linux host does: the notification goes on to the device core.
void HostDeviceNotify(int kind, int value) {
  notify_kinds.push_back(kind);
  DeviceNotify(kind, value);
}
void HostDebugPrint(const char* text) { debug_output += text ? text : ""; }
void HostExit(int status) { exit(status); }
int n7q_test::FakeRsaVerify(const uint8_t* signature, int signatureLength, const uint8_t* hash, int hashLength,
                            const uint8_t* modulus, int modulusLength, const uint8_t* exponent, int exponentLength) {
  rsa_verify_calls.push_back(RsaVerifyCall{signature, signatureLength, hash, hashLength, modulus, modulusLength,
                                           exponent, exponentLength});
  return rsa_verify_answer;
}
void HostPlatformExtensionsRegister() {
  if (on_extensions_register) on_extensions_register();
}
// The queued words first, then a xorshift sequence (never 0).
uint32_t HostRandomWord() {
  random_calls++;
  if (!random_words.empty()) {
    uint32_t word = random_words.front();
    random_words.erase(random_words.begin());
    return word;
  }
  random_state ^= random_state << 13;
  random_state ^= random_state >> 17;
  random_state ^= random_state << 5;
  return random_state;
}

// x86 instruction fetch sees stores at once: there is nothing to flush.
int HostPlatformCacheFlush(void*, uint32_t) { return 0; }
