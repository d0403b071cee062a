// Signature checks and random words through CryptoAPI: openssl's signatures verify, a
// changed bit, a refused provider or a key or hash the platform cannot take do not.

#include <gtest/gtest.h>

#include <vector>

#include "../fixtures/rsa/rsa_vectors.h"
#include "host/host_random.h"
#include "host/host_traits.h"
#include "host_fixture.h"
#include "wince_api.h"
#include "wince_control.h"
#include "device_info/wince_device.h"

using namespace wce;

namespace {

// Runs the host's RSA check and its random words over the CryptoAPI layer, with openssl vectors as
// input. Check hands each part of a vector to rsaVerify as pointer and length; the answer is 0 for
// a valid signature and 1 for anything else. Failures are armed with WinceFailCall just before the
// call that should meet them. The device state is shared by both services and holds the provider,
// so it is cleared around every test.
class CryptoHostTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    *WinceDeviceStateGet() = WinceDeviceState{};
  }
  void TearDown() override {
    // The provider outlives the calls that use it, so it is released here, before the state is
    // cleared and its handle lost.
    if (WinceDeviceStateGet()->cryptoProvider) CryptReleaseContext(WinceDeviceStateGet()->cryptoProvider, 0);
    EXPECT_EQ(WinceCryptOpenObjects(), 0) << "every hash and key is destroyed";
    *WinceDeviceStateGet() = WinceDeviceState{};
    WinceHostTest::TearDown();
  }
};

const uint8_t kE3[] = {3};
const uint8_t kE65537[] = {0x01, 0x00, 0x01};

int Check(const RsaVector& v, std::vector<uint8_t> s, std::vector<uint8_t> h, std::vector<uint8_t> m,
          std::vector<uint8_t> e) {
  return HostTraitsGet()->rsaVerify(s.data(), static_cast<int>(s.size()), h.data(), static_cast<int>(h.size()), m.data(),
                             static_cast<int>(m.size()), e.data(), static_cast<int>(e.size()));
}

TEST_F(CryptoHostTest, OpensslKeysOfEverySize) {
  for (const RsaVector& v : kRsaVectors) {
    SCOPED_TRACE(testing::Message() << v.bits << " bits, exponent " << v.exponent);
    size_t k = static_cast<size_t>(v.bits / 8);
    std::vector<uint8_t> s(v.signature, v.signature + k), h(v.digest, v.digest + 20), m(v.modulus, v.modulus + k);
    // The exponent goes in as big-endian bytes, 65537 being 01 00 01. A vector with an exponent
    // other than 3 would get 65537 here.
    std::vector<uint8_t> e = v.exponent == 3 ? std::vector<uint8_t>(kE3, kE3 + 1) : std::vector<uint8_t>(kE65537, kE65537 + 3);
    EXPECT_EQ(Check(v, s, h, m, e), 0);
    std::vector<uint8_t> padded = e;
    // Five zeros make the exponents 6 and 8 bytes long, so a length above four must not be a
    // reason to refuse by itself.
    padded.insert(padded.begin(), 5, 0);
    EXPECT_EQ(Check(v, s, h, m, padded), 0) << "leading zeros of the exponent";
    // For 1024 bits k is 128, so bits 0, 512 and 1023 fall in bytes 0, 64 and 127: first, middle
    // and last.
    for (size_t bit : {size_t{0}, k * 4, k * 8 - 1}) {
      std::vector<uint8_t> t = s;
      t[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_EQ(Check(v, t, h, m, e), 1) << "signature bit " << bit;
      t = m;
      t[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_EQ(Check(v, s, h, t, e), 1) << "modulus bit " << bit;
    }
    for (size_t bit : {size_t{0}, size_t{159}}) {
      std::vector<uint8_t> t = h;
      t[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_EQ(Check(v, s, t, m, e), 1) << "hash bit " << bit;
    }
    // The check just before this failed on a changed hash, so a leftover error would still show.
    EXPECT_NE(GetLastError(), DWORD{NTE_BAD_SIGNATURE}) << "no bad-signature error is left behind";
  }
}

TEST_F(CryptoHostTest, WhatThePlatformCannotCheckIsNotValid) {
  const RsaVector& v = kRsaVectors[3];  // 1024 bits, 65537
  std::vector<uint8_t> s(v.signature, v.signature + 128), h(v.digest, v.digest + 20), m(v.modulus, v.modulus + 128);
  std::vector<uint8_t> e(kE65537, kE65537 + 3);
  // The unchanged inputs must pass first; otherwise the refusals below would prove nothing about
  // the one part each of them changes.
  ASSERT_EQ(Check(v, s, h, m, e), 0);
  std::vector<uint8_t> longHash = h;
  longHash.push_back(0);
  EXPECT_EQ(Check(v, s, longHash, m, e), 1) << "a hash of 21 bytes";
  EXPECT_EQ(Check(v, s, std::vector<uint8_t>(h.begin(), h.begin() + 19), m, e), 1) << "a hash of 19 bytes";
  // The last four bytes, 00 01 00 01, read as 65537, so cutting the exponent to 32 bits would
  // wrongly accept it.
  EXPECT_EQ(Check(v, s, h, m, {0x01, 0x00, 0x00, 0x01, 0x00, 0x01}), 1) << "an exponent beyond 32 bits";
  std::vector<uint8_t> lastFour = {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(Check(v, s, h, m, lastFour), 1) << "its last four bytes are not the key's exponent either";
  EXPECT_EQ(Check(v, s, h, m, {0, 0, 0, 0}), 1) << "exponent 0";
  // Called directly because Check takes each length from its vector; here e still points at three
  // good bytes while the length says 0.
  EXPECT_EQ(HostTraitsGet()->rsaVerify(s.data(), 128, h.data(), 20, m.data(), 128, e.data(), 0), 1);
  EXPECT_EQ(HostTraitsGet()->rsaVerify(nullptr, 128, h.data(), 20, m.data(), 128, e.data(), 3), 1);
  // A CryptoAPI step that fails.
  for (const char* call : {"CryptCreateHash", "CryptSetHashParam", "CryptImportKey", "CryptVerifySignatureW"}) {
    // The later steps fail when a hash or key already exists; the count in TearDown shows that
    // those were destroyed too.
    WinceFailCall(call, 1, NTE_BAD_DATA);
    EXPECT_EQ(Check(v, s, h, m, e), 1) << call;
  }
}

TEST_F(CryptoHostTest, ARefusedProviderVerifiesNothingAndDrawsZero) {
  const RsaVector& v = kRsaVectors[2];
  WinceFailCall("CryptAcquireContextW", 1, NTE_PROV_TYPE_NOT_DEF);
  EXPECT_EQ(Check(v, std::vector<uint8_t>(v.signature, v.signature + 128), std::vector<uint8_t>(v.digest, v.digest + 20),
                  std::vector<uint8_t>(v.modulus, v.modulus + 128), {3}),
            1);
  WinceFailCall("CryptAcquireContextW", 1, NTE_PROV_TYPE_NOT_DEF);
  EXPECT_EQ(HostRandomWord(), 0u);
  // Tells a missing provider from a failed draw, which also gives 0.
  EXPECT_EQ(WinceCallsOf("CryptGenRandom"), 0);
}

TEST_F(CryptoHostTest, RandomWordsFromOneProvider) {
  uint32_t a = HostRandomWord(), b = HostRandomWord();
  EXPECT_NE(a, b);
  EXPECT_EQ(WinceCallsOf("CryptAcquireContextW"), 1) << "acquired once and kept";
  auto acquire = CallsNamed({"CryptAcquireContextW"});
  EXPECT_EQ(acquire[0].args, (std::vector<uint32_t>{0, 0, 1, 0xF0000000u}));
  auto draws = CallsNamed({"CryptGenRandom"});
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].args[1], 4u);
  // The provider is already held, so only the draw itself fails.
  WinceFailCall("CryptGenRandom", 1, NTE_BAD_DATA);
  EXPECT_EQ(HostRandomWord(), 0u) << "a failed draw";
}

}  // namespace
