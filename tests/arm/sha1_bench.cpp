// The loader's SHA-1 (the digest a signed image's load makes) against Debian's armhf openssl
// on the same bytes, both under the same qemu-arm: 1 MB digests, the two in turn, round after
// round; each round gives one ratio (ours over openssl's time), and the median and spread of
// the rounds are printed with each side's best rate.
//
//   qemu-arm build/arm/bin/sha1_bench [rounds]
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "../bench/bench_cpu_clock.h"
#include "bench_ratio_rounds.h"
#include "crypto/sha1.h"

namespace {

constexpr int kRounds = 15;
constexpr uint32_t kBytes = 1u << 20;
constexpr int kDigests = 8;  // a round's digests of the buffer

typedef unsigned char* (*OpensslSha1)(const unsigned char* data, size_t length, unsigned char* digest);
OpensslSha1 openssl_sha1;

std::vector<uint8_t> buffer(kBytes);
uint8_t digest[20];

double Ours() {
  double start = CpuSeconds();
  for (int i = 0; i < kDigests; ++i) {
    Sha1Context c;
    Sha1Reset(&c);
    Sha1Feed(&c, buffer.data(), kBytes);
    Sha1Final(&c, digest);
  }
  return CpuSeconds() - start;
}

double Openssl() {
  double start = CpuSeconds();
  for (int i = 0; i < kDigests; ++i) openssl_sha1(buffer.data(), kBytes, digest);
  return CpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  void* library = dlopen("libcrypto.so.3", RTLD_NOW);
  openssl_sha1 = library ? reinterpret_cast<OpensslSha1>(dlsym(library, "SHA1")) : nullptr;
  if (!openssl_sha1) {
    fprintf(stderr, "no armhf libcrypto.so.3 (Debian's libssl3:armhf): %s\n", dlerror());
    return 2;
  }
  std::mt19937 rng(1);
  for (uint8_t& b : buffer) b = uint8_t(rng());
  uint8_t theirs[20];
  openssl_sha1(buffer.data(), kBytes, theirs);
  Ours();
  if (memcmp(theirs, digest, 20) != 0) {
    fprintf(stderr, "the digests differ\n");
    return 1;
  }
  double best_ours = 1e9, best_openssl = 1e9;
  n7q_test::RatioRounds ratio;
  for (int r = 0; r < rounds; ++r) {
    double ours = 0, openssl = 0;
    ratio.AddInTurn(r, [&] { return ours = Ours(); }, [&] { return openssl = Openssl(); });
    if (ours > 0 && ours < best_ours) best_ours = ours;
    if (openssl > 0 && openssl < best_openssl) best_openssl = openssl;
  }
  double mb = double(kBytes) * kDigests / (1 << 20);
  printf("openssl (armhf libcrypto)  %7.1f MB/s  %6.2f ms a MB\n", mb / best_openssl, best_openssl * 1e3 / mb);
  printf("loader's SHA-1             %7.1f MB/s  %6.2f ms a MB\n", mb / best_ours, best_ours * 1e3 / mb);
  printf("ratio ours/openssl         ");
  ratio.Print(stdout);
  printf("\n");
  return 0;
}
