// RSA signature checks against keys and signatures that openssl makes at test time
// (tests/oracle/rsa_cases.py writes the table of cases into the build folder).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/crypto.h"
#include "thread_state_fixture.h"

namespace {

// Checks signature verification against a table of cases that a Python script generates before the
// first test. SetUpTestSuite runs the script and parses each line into a Case, and the tests then
// share that list, either walking all of it or picking entries by name. Verification returns 0 for
// a valid signature, so the expected flag is compared with that. Each test attaches its own thread
// and starts the Crypto module around its calls.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> b;
  // A dash marks an empty field. The table is split on whitespace, so a field left blank would
  // shift the ones after it.
  if (hex == "-") return b;
  // Two digits make a byte, so "010001" becomes 1, 0, 1; a lone last digit is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

struct Case {
  std::string name;
  bool valid;
  std::vector<uint8_t> signature, hash, modulus, exponent;
};

int Verify(const Case& c) {
  return n7qCryptoSignatureVerify(c.signature.data(), static_cast<int>(c.signature.size()),
                                  c.hash.data(), static_cast<int>(c.hash.size()),
                                  c.modulus.data(), static_cast<int>(c.modulus.size()),
                                  c.exponent.data(), static_cast<int>(c.exponent.size()));
}

class RsaVerify : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = std::string(N7Q_BINARY_DIR) + "/oracle/rsa";
    std::string command =
        "python3 " N7Q_SOURCE_DIR "/tests/oracle/rsa_cases.py " + dir;
    ASSERT_EQ(system(command.c_str()), 0) << command;
    std::ifstream in(dir + "/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      Case c;
      std::string expected, sig, hash, mod, exp;
      fields >> c.name >> expected >> sig >> hash >> mod >> exp;
      // Any word other than "valid" counts as an expected rejection.
      c.valid = expected == "valid";
      c.signature = FromHex(sig);
      c.hash = FromHex(hash);
      c.modulus = FromHex(mod);
      c.exponent = FromHex(exp);
      cases().push_back(c);
    }
  }
  // The list is built on first use and outlives the single tests, so what SetUpTestSuite appends
  // is there for each of them.
  static std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
  }
  // An unknown name records a failure and returns an empty case, so the caller can carry on. That
  // case is static because the function returns a reference.
  static const Case& Named(const std::string& name) {
    for (const Case& c : cases()) {
      if (c.name == name) return c;
    }
    static Case none;
    ADD_FAILURE() << "no case " << name;
    return none;
  }
  void SetUp() override {
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
    CryptoInit();
  }
  void TearDown() override {
    CryptoTerminate();
    n7q_test::DetachTestThread();
  }
};

TEST_F(RsaVerify, EveryCaseGivesItsExpectedAnswer) {
  // Without this floor, a missing or cut-off table would let the loop below pass with little or
  // nothing checked.
  ASSERT_GT(cases().size(), 50u);
  int valid = 0;
  for (const Case& c : cases()) {
    EXPECT_EQ(Verify(c) == 0, c.valid) << c.name;
    valid += c.valid;
  }
  // A signature that does not verify is an answer, not an error.
  EXPECT_EQ(ThreadRuntimeStateGet()->errorSlots[kErrCrypto].code, 0);
  // Both sides of the table are exercised.
  EXPECT_GE(valid, 15);
  EXPECT_GE(static_cast<int>(cases().size()) - valid, 30);
}

// Key sizes and exponent lengths of 1, 3 and 4 bytes, both block forms.
TEST_F(RsaVerify, KeySizesAndExponentLengths) {
  // The names are joined from key and form, such as "k512.plain", so these fifteen entries must
  // exist in the generated table.
  for (const char* key : {"k512", "k1024", "k2048", "k1024e3", "k1024e4"}) {
    for (const char* form : {".digest-info", ".plain", ".dgst-sign"}) {
      const Case& c = Named(std::string(key) + form);
      EXPECT_EQ(Verify(c), 0) << c.name;
    }
  }
  EXPECT_EQ(Named("k1024e3.plain").exponent.size(), 1u);
  EXPECT_EQ(Named("k1024.plain").exponent.size(), 3u);
  EXPECT_EQ(Named("k1024e4.plain").exponent.size(), 4u);
  EXPECT_EQ(Named("k2048.plain").modulus.size(), 256u);
}

// The image loader's form: 8 bytes, the signature, 4 bytes; blocks too short to hold the two
// fixed fields, and an empty signature, are rejected.
TEST_F(RsaVerify, ImageSignatureBlock) {
  const Case& c = Named("k1024.digest-info");
  ASSERT_EQ(c.hash.size(), 20u);
  // A 128-byte signature gives a block of 140 bytes, with the signature at offsets 8 to 135. The
  // two fixed fields get different fillers, and the check must succeed with them in place.
  std::vector<uint8_t> block(8 + c.signature.size() + 4, 0x55);
  std::fill(block.begin(), block.begin() + 8, uint8_t{0xAA});
  std::copy(c.signature.begin(), c.signature.end(), block.begin() + 8);
  EXPECT_EQ(CryptoImageSignatureCheck(block.data(), static_cast<uint32_t>(block.size()),
                                      c.hash.data(), c.modulus.data(),
                                      static_cast<int>(c.modulus.size()), c.exponent.data(),
                                      static_cast<int>(c.exponent.size())),
            0);
  // Only the size argument changes; the buffer keeps its full length. Twelve bytes go to the fixed
  // fields, so 12 leaves no signature, 13 leaves one byte, and the last size leaves the signature
  // one byte short.
  for (uint32_t size : {0u, 4u, 11u, 12u, 13u, static_cast<uint32_t>(block.size()) - 1}) {
    EXPECT_NE(CryptoImageSignatureCheck(block.data(), size, c.hash.data(), c.modulus.data(),
                                        static_cast<int>(c.modulus.size()), c.exponent.data(),
                                        static_cast<int>(c.exponent.size())),
              0)
        << size;
  }
}

}  // namespace
