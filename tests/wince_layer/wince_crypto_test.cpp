// CryptoAPI: openssl-made keys and signatures verify, any changed bit refuses, and the
// objects come and go as asked.

#include <gtest/gtest.h>

#include <vector>

#include "../fixtures/rsa/rsa_vectors.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Builds RSA public key blobs and signatures by hand, passes them to CryptoAPI and checks which
// are accepted. A provider is acquired before each test and released after it, and no crypto
// object may then be left open. Verify carries the main path: import a key, give a hash object a
// ready digest, check the signature, destroy both objects and reduce the outcome to a number.
// Other tests alter single bytes of a blob, use handles that aren't valid and inject a failure.
class CryptoTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    ASSERT_TRUE(CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  }
  void TearDown() override {
    CryptReleaseContext(provider_, 0);
    EXPECT_EQ(WinceCryptOpenObjects(), 0);
    WinceTest::TearDown();
  }
  // 1 verified, 0 refused with NTE_BAD_SIGNATURE, -1 refused otherwise.
  int Verify(std::vector<BYTE> modulus, uint32_t exponent, const BYTE* digest, std::vector<BYTE> signature) {
    // The layout is 8 bytes of header, 12 of RSAPUBKEY and then the modulus, so a 1024-bit key
    // takes 148 bytes.
    std::vector<BYTE> blob(20 + modulus.size());
    BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_SIGN};
    RSAPUBKEY rsa{RSA1_MAGIC, static_cast<DWORD>(modulus.size() * 8), exponent};
    memcpy(blob.data(), &header, 8);
    memcpy(blob.data() + 8, &rsa, 12);
    // CryptoAPI expects the modulus least significant byte first, while the vectors store it the
    // other way round. The signature is reversed below for the same reason.
    std::copy(modulus.rbegin(), modulus.rend(), blob.begin() + 20);
    HCRYPTKEY key = 0;
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptImportKey(provider_, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key));
    EXPECT_TRUE(CryptCreateHash(provider_, CALG_SHA1, 0, 0, &hash));
    // Sets the finished digest directly; no data is ever hashed here.
    EXPECT_TRUE(CryptSetHashParam(hash, HP_HASHVAL, digest, 0));
    std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
    BOOL ok = CryptVerifySignatureW(hash, reversed.data(), static_cast<DWORD>(reversed.size()), key, nullptr, 0);
    // Read at once, because the destroy calls below may change the last error.
    DWORD error = GetLastError();
    CryptDestroyHash(hash);
    CryptDestroyKey(key);
    return ok ? 1 : error == NTE_BAD_SIGNATURE ? 0 : -1;
  }
  HCRYPTPROV provider_ = 0;
};

// The vectors give sizes in bits, so 1024 bits copy 128 bytes.
std::vector<BYTE> Bytes(const uint8_t* p, int bits) { return std::vector<BYTE>(p, p + bits / 8); }

TEST_F(CryptoTest, OpensslSignaturesVerifyAndAnyFlippedBitRefuses) {
  for (const RsaVector& v : kRsaVectors) {
    SCOPED_TRACE(testing::Message() << v.bits << " bits, exponent " << v.exponent);
    std::vector<BYTE> modulus = Bytes(v.modulus, v.bits), signature = Bytes(v.signature, v.bits);
    EXPECT_EQ(Verify(modulus, v.exponent, v.digest, signature), 1);
    std::vector<BYTE> s = signature;
    s[s.size() / 2] ^= 0x10;
    EXPECT_EQ(Verify(modulus, v.exponent, v.digest, s), 0) << "signature";
    BYTE digest[20];
    memcpy(digest, v.digest, 20);
    digest[19] ^= 1;
    EXPECT_EQ(Verify(modulus, v.exponent, digest, signature), 0) << "hash";
    std::vector<BYTE> m = modulus;
    // Changes a byte away from either end, so the modulus keeps its length and stays odd.
    m[m.size() / 3] ^= 0x04;
    EXPECT_EQ(Verify(m, v.exponent, v.digest, signature), 0) << "modulus";
    // Swaps in the other common exponent, so the value always differs from the vector's own.
    EXPECT_EQ(Verify(modulus, v.exponent == 3 ? 65537 : 3, v.digest, signature), 0) << "exponent";
    s.assign(signature.begin() + 1, signature.end());
    EXPECT_EQ(Verify(modulus, v.exponent, v.digest, s), 0) << "a signature shorter than the key";
  }
}

TEST_F(CryptoTest, BlobsOtherThanAnRsaPublicKeyAreRefused) {
  // Must be a 1024-bit vector, because the sizes below are fixed at 128 bytes.
  const RsaVector& v = kRsaVectors[2];
  std::vector<BYTE> blob(20 + 128);
  BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_SIGN};
  RSAPUBKEY rsa{RSA1_MAGIC, 1024, v.exponent};
  memcpy(blob.data(), &header, 8);
  memcpy(blob.data() + 8, &rsa, 12);
  // Writing through the reverse iterator fills the blob from its last byte backwards, which
  // reverses the modulus into place: its first byte lands at 147, its last at 20.
  std::copy(v.modulus, v.modulus + 128, blob.rbegin());
  struct Row {
    size_t offset;
    BYTE value;
    DWORD error;
  };
  // The offsets hit, in turn, the blob type, its version, the second byte of the algorithm id and
  // the first byte of the key's magic.
  const Row rows[] = {{0, 7, NTE_BAD_TYPE}, {1, 1, NTE_BAD_VER}, {5, 0x66, NTE_BAD_ALGID}, {8, 'X', NTE_BAD_DATA}};
  HCRYPTKEY key = 0;
  for (const Row& row : rows) {
    std::vector<BYTE> b = blob;
    b[row.offset] = row.value;
    EXPECT_FALSE(CryptImportKey(provider_, b.data(), static_cast<DWORD>(b.size()), 0, 0, &key));
    EXPECT_EQ(GetLastError(), row.error) << row.offset;
  }
  EXPECT_FALSE(CryptImportKey(provider_, blob.data(), static_cast<DWORD>(blob.size() - 1), 0, 0, &key));
  EXPECT_EQ(GetLastError(), DWORD{NTE_BAD_LEN}) << "a modulus cut short";
  // The unaltered blob imports, so the refusals above came from the changed byte or the missing
  // one.
  ASSERT_TRUE(CryptImportKey(provider_, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key));
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA1, 0, 0, &hash));
  std::vector<BYTE> s(128, 1);
  EXPECT_FALSE(CryptVerifySignatureW(hash, s.data(), 128, key, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD{NTE_BAD_HASH_STATE}) << "a hash without a value";
  // A failed create must leave the variable alone: it still holds the first hash, which is
  // destroyed at the end and would otherwise be counted as open in TearDown.
  EXPECT_FALSE(CryptCreateHash(provider_, 0x8003, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), DWORD{NTE_BAD_ALGID});
  CryptDestroyKey(key);
  EXPECT_FALSE(CryptDestroyKey(key));
  CryptDestroyHash(hash);
}

TEST_F(CryptoTest, RandomBytesDifferAndTheProviderCanBeRefused) {
  uint32_t a = 0, b = 0;
  ASSERT_TRUE(CryptGenRandom(provider_, 4, reinterpret_cast<BYTE*>(&a)));
  ASSERT_TRUE(CryptGenRandom(provider_, 4, reinterpret_cast<BYTE*>(&b)));
  // Two honest 32-bit draws are equal about once in four billion runs.
  EXPECT_NE(a, b);
  EXPECT_FALSE(CryptGenRandom(provider_ + 1, 4, reinterpret_cast<BYTE*>(&a)));
  HCRYPTPROV other = 0;
  EXPECT_FALSE(CryptAcquireContextW(&other, u"keys", nullptr, PROV_RSA_FULL, 0)) << "no key containers";
  WinceFailCall("CryptAcquireContextW", 1, NTE_PROV_TYPE_NOT_DEF);
  // The same arguments succeed in SetUp, so the refusal comes from the injected rule.
  EXPECT_FALSE(CryptAcquireContextW(&other, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), DWORD{NTE_PROV_TYPE_NOT_DEF});
}

}  // namespace
