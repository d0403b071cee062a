// Allocation failures inside a signature check: every allocation and every reallocation that
// a valid check makes is made to fail in turn; each time the check must answer "not valid",
// touch no missing storage and leak nothing, also when the thread records no errors (as in
// the image loader's internal calls). The link wraps the C library's malloc and realloc
// (tests/CMakeLists.txt): while a check runs, their calls are counted and the chosen one fails,
// beneath the loader's whole allocation path (the host's memory roles, the out-of-memory flag).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/crypto.h"
#include "memory/memory.h"
#include "thread_state_fixture.h"

extern "C" {
void* __real_malloc(size_t size);
void* __real_realloc(void* block, size_t size);
}

namespace {

struct Faults {
  bool armed = false;  // counting: only the check's own calls
  int mallocs = 0, reallocs = 0;  // calls seen
  int failMalloc = -1, failRealloc = -1;  // the call number to fail
} faults;

// The Memory module's out-of-memory messages since the last clear.
std::string reports;

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  if (faults.armed && faults.mallocs++ == faults.failMalloc) return nullptr;
  return __real_malloc(size);
}

extern "C" void* __wrap_realloc(void* block, size_t size) {
  if (faults.armed && faults.reallocs++ == faults.failRealloc) return nullptr;
  return __real_realloc(block, size);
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
    faults.armed = true;
    int answer = n7qCryptoSignatureVerify(signature.data(), static_cast<int>(signature.size()),
                                    hash.data(), static_cast<int>(hash.size()), modulus.data(),
                                    static_cast<int>(modulus.size()), exponent.data(),
                                    static_cast<int>(exponent.size()));
    faults.armed = false;
    return answer;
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

// The recorded crypto error code, then cleared.
int32_t TakeError() {
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  int32_t code = rs->errorSlots[kErrCrypto].code;
  rs->errorSlots[kErrCrypto] = {0, 0};
  return code;
}

TEST(CryptoFaults, EveryFailedAllocationMakesTheCheckFail) {
  // First as the image loader runs (the thread records nothing), then as an application.
  ThreadRuntimeState* rs = n7q_test::AttachTestThread(false);
  ASSERT_NE(rs, nullptr);
  CryptoInit();
  MemoryReportSinkSet([](const char* text) { reports += text; });
  Signed s = MakeSigned();
  ASSERT_EQ(s.modulus.size(), 128u);
  faults = Faults{};
  ASSERT_EQ(s.Verify(), 0);
  const int mallocs = faults.mallocs, reallocs = faults.reallocs;
  printf("%d allocations, %d reallocations\n", mallocs, reallocs);
  ASSERT_GT(mallocs, 10);
  ASSERT_GT(reallocs, 0);
  for (bool recording : {false, true}) {
    if (recording) ErrorRecordingEnable();
    for (int i = 0; i < mallocs + reallocs; ++i) {
      faults = Faults{};
      if (i < mallocs)
        faults.failMalloc = i;
      else
        faults.failRealloc = i - mallocs;
      MemoryOutOfMemoryFlagClear();
      reports.clear();
      EXPECT_NE(s.Verify(), 0) << "call " << i << " failed, recording " << recording;
      EXPECT_EQ(TakeError(), recording ? 6 : 0) << i;
      EXPECT_EQ(MemoryOutOfMemoryFlag(), 1) << "call " << i << " failed unnoticed";
      EXPECT_NE(reports.find("Out of memory in n7q"), std::string::npos) << "call " << i << ": " << reports;
    }
  }
  // Nothing stays failed or held: the next check succeeds.
  faults = Faults{};
  EXPECT_EQ(s.Verify(), 0);
  EXPECT_FALSE(BigNumFailed());
  EXPECT_EQ(TakeError(), 0);
  MemoryOutOfMemoryFlagClear();
  MemoryReportSinkSet(nullptr);
  CryptoTerminate();
  n7q_test::DetachTestThread();
}

}  // namespace
