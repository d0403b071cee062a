// Fake platform roles for the 32-bit x86 test build: start and stop counted, the signature
// check and the extensions a test chooses.

#include "host/host_platform.h"

#include <vector>

#include "host_fake_control.h"

namespace n7q_test {
int platform_init_result = 0;
int platform_init_calls = 0;
int platform_terminate_calls = 0;
int rsa_verify_answer = 1;
std::vector<RsaVerifyCall> rsa_verify_calls;
void (*on_extensions_register)() = nullptr;
}  // namespace n7q_test

using namespace n7q_test;

int HostPlatformInit() {
  platform_init_calls++;
  return platform_init_result;
}
void HostPlatformTerminate() { platform_terminate_calls++; }
// The x86 build assumes SSE2.
int HostPlatformCpuHasVectorUnit() { return 1; }
int n7q_test::FakeRsaVerify(const uint8_t* signature, int signatureLength, const uint8_t* hash, int hashLength,
                            const uint8_t* modulus, int modulusLength, const uint8_t* exponent, int exponentLength) {
  rsa_verify_calls.push_back(RsaVerifyCall{signature, signatureLength, hash, hashLength, modulus, modulusLength,
                                           exponent, exponentLength});
  return rsa_verify_answer;
}
void HostPlatformExtensionsRegister() {
  if (on_extensions_register) on_extensions_register();
}

// x86 instruction fetch sees stores at once: there is nothing to flush.
int HostPlatformCacheFlush(void*, uint32_t) { return 0; }
