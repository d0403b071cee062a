// Allocation failures inside a signature check: every allocation and every reallocation that
// a valid check makes is made to fail in turn; each time the check must answer "not valid",
// touch no missing storage and leak nothing, also when the thread records no errors (as in
// the image loader's internal calls). The link reroutes n7qMallocOS and n7qReallocOS of the
// code under test through the wrappers below (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/crypto.h"

extern "C" {
void* __real__Z11n7qMallocOSji(uint32_t size, int show);
void* __real__Z12n7qReallocOSPvji(void* block, uint32_t size, int show);
}

namespace {

struct Faults {
  int mallocs = 0, reallocs = 0;  // calls seen
  int failMalloc = -1, failRealloc = -1;  // the call number to fail
} faults;

}  // namespace

extern "C" void* __wrap__Z11n7qMallocOSji(uint32_t size, int show) {
  if (faults.mallocs++ == faults.failMalloc) return nullptr;
  return __real__Z11n7qMallocOSji(size, show);
}

extern "C" void* __wrap__Z12n7qReallocOSPvji(void* block, uint32_t size, int show) {
  if (faults.reallocs++ == faults.failRealloc) return nullptr;
  return __real__Z12n7qReallocOSPvji(block, size, show);
}

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  int c;
  while ((c = fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return data;
}

struct Signed {
  std::vector<uint8_t> modulus, exponent, signature, hash;
  int Verify() const {
    return n7qCryptoSignatureVerify(signature.data(), static_cast<int>(signature.size()),
                                    hash.data(), static_cast<int>(hash.size()), modulus.data(),
                                    static_cast<int>(modulus.size()), exponent.data(),
                                    static_cast<int>(exponent.size()));
  }
};

// A 1024-bit key (two levels of Karatsuba) and a signature, made by openssl now.
Signed MakeSigned() {
  std::string dir = std::string(N7Q_BINARY_DIR) + "/oracle/fault";
  mkdir((std::string(N7Q_BINARY_DIR) + "/oracle").c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::string command =
      "cd " + dir +
      " && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out key.pem 2>/dev/null"
      " && head -c 20 /dev/urandom > hash"
      " && openssl pkeyutl -sign -inkey key.pem -pkeyopt digest:sha1 -in hash -out sig"
      " && openssl rsa -in key.pem -noout -modulus | sed 's/^Modulus=//' | python3 -c "
      "'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.stdin.read().strip()))' > mod";
  EXPECT_EQ(system(command.c_str()), 0) << command;
  Signed s;
  s.modulus = ReadAll(dir + "/mod");
  s.signature = ReadAll(dir + "/sig");
  s.hash = ReadAll(dir + "/hash");
  s.exponent = {0x01, 0x00, 0x01};
  return s;
}

TEST(CryptoFaults, EveryFailedAllocationMakesTheCheckFail) {
  CryptoInit();
  Signed s = MakeSigned();
  ASSERT_EQ(s.modulus.size(), 128u);
  faults = Faults{};
  ASSERT_EQ(s.Verify(), 0);
  const int mallocs = faults.mallocs, reallocs = faults.reallocs;
  printf("%d allocations, %d reallocations\n", mallocs, reallocs);
  ASSERT_GT(mallocs, 10);
  for (int i = 0; i < mallocs; ++i) {
    faults = Faults{};
    faults.failMalloc = i;
    EXPECT_NE(s.Verify(), 0) << "allocation " << i << " of " << mallocs << " failed";
    EXPECT_TRUE(BigNumFailed() || i == 0) << i;  // call 0 is the block buffer, before any arithmetic
  }
  for (int i = 0; i < reallocs; ++i) {
    faults = Faults{};
    faults.failRealloc = i;
    EXPECT_NE(s.Verify(), 0) << "reallocation " << i << " of " << reallocs << " failed";
  }
  // Nothing stays failed or held: the next check succeeds.
  faults = Faults{};
  EXPECT_EQ(s.Verify(), 0);
  EXPECT_FALSE(BigNumFailed());
  CryptoTerminate();
}

}  // namespace
