// Crypto throughput: SHA-1 over a 16 MB buffer and RSA signature checks of 1024 and 2048 bits.
// tools/bench-crypto.sh makes the keys and signatures with openssl, runs `openssl speed` for
// the same algorithms first and prints the ratios.
//
// Usage: crypto_bench DIR, where DIR holds k1024.{mod,exp,sig,hash} and k2048.{...} (binary).
// Prints "sha1 <bytes per second>" and "rsaN <verifications per second>" lines.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "crypto/crypto.h"
// Its weak DeviceStateGet serves the error state until the device core is linked in.
#include "../support/thread_state_fixture.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", path.c_str());
    exit(2);
  }
  int c;
  while ((c = fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return data;
}

void BenchSha1(double seconds) {
  std::vector<uint8_t> buffer(16u << 20);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  uint8_t digest[20];
  double start = Now(), elapsed;
  uint64_t bytes = 0;
  do {
    if (n7qCryptoSha1(buffer.data(), static_cast<uint32_t>(buffer.size()), digest) != 0) exit(3);
    bytes += buffer.size();
    elapsed = Now() - start;
  } while (elapsed < seconds);
  printf("sha1 %.0f\n", bytes / elapsed);
}

void BenchVerify(const std::string& dir, const char* key, double seconds) {
  std::string base = dir + "/" + key;
  std::vector<uint8_t> mod = ReadAll(base + ".mod"), exp = ReadAll(base + ".exp"),
                       sig = ReadAll(base + ".sig"), hash = ReadAll(base + ".hash");
  double start = Now(), elapsed;
  long count = 0;
  do {
    int r = n7qCryptoSignatureVerify(sig.data(), static_cast<int>(sig.size()), hash.data(),
                                     static_cast<int>(hash.size()), mod.data(),
                                     static_cast<int>(mod.size()), exp.data(),
                                     static_cast<int>(exp.size()));
    if (r != 0) {
      fprintf(stderr, "%s: the signature does not verify\n", key);
      exit(3);
    }
    ++count;
    elapsed = Now() - start;
  } while (elapsed < seconds);
  printf("rsa%s %.1f\n", key + 1, count / elapsed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIR [seconds]\n", argv[0]);
    return 2;
  }
  double seconds = argc > 2 ? atof(argv[2]) : 2.0;
  CryptoInit();
  BenchSha1(seconds);
  BenchVerify(argv[1], "k1024", seconds);
  BenchVerify(argv[1], "k2048", seconds);
  CryptoTerminate();
  return 0;
}
