// Crypto throughput: SHA-1 digests of 16 KB and RSA signature checks of 1024 and 2048 bits.
// tools/bench-crypto.sh makes the keys and signatures with openssl, runs `openssl speed` for
// the RSA checks first and prints the ratios.
//
// Usage: crypto_bench DIR [seconds [rounds]], where DIR holds k1024.{mod,exp,sig,hash} and
// k2048.{...} (binary). SHA-1 runs in rounds against `openssl speed` (16 KB digests), once with
// openssl's full code and once with its SHA instructions masked (OPENSSL_ia32cap), the three
// in turn; each round gives the two ratios openssl / ours. Prints "sha1 <bytes per second>"
// (ours, the best round), a "sha1-ratio" line per anchor with the median ratio and its spread,
// and "rsaN <verifications per second>" lines.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"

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

// Ours: the bytes per second of whole digests of the buffer over about seconds.
double Sha1Rate(const std::vector<uint8_t>& buffer, double seconds) {
  uint8_t digest[20];
  double start = Now(), elapsed;
  uint64_t bytes = 0;
  do {
    if (n7qCryptoSha1(buffer.data(), static_cast<uint32_t>(buffer.size()), digest) != 0) exit(3);
    bytes += buffer.size();
    elapsed = Now() - start;
  } while (elapsed < seconds);
  return bytes / elapsed;
}

// openssl's bytes per second on 16 KB blocks (its largest); environment: set before it runs.
// 0 when openssl could not be run.
double OpensslSha1Rate(const char* environment, double seconds) {
  char command[256];
  snprintf(command, sizeof command, "%s openssl speed -seconds %d -bytes 16384 sha1 2>/dev/null", environment,
           seconds < 1 ? 1 : int(seconds + 0.5));
  FILE* run = popen(command, "r");
  if (!run) return 0;
  char line[512];
  double rate = 0;
  while (fgets(line, sizeof line, run)) {
    double kilobytes;
    if (sscanf(line, "sha1 %lfk", &kilobytes) == 1) rate = kilobytes * 1000;
  }
  pclose(run);
  return rate;
}

void BenchSha1(double seconds, int rounds) {
  // One digest of 16 KB at a time, as openssl speed times them: both sides work in the cache.
  std::vector<uint8_t> buffer(16384);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  // Bit 29 of the second word is the SHA extension: masked, openssl runs its vector code.
  struct Anchor {
    const char* name;
    const char* environment;
    n7q_test::RatioRounds ratio;
    double best;
  } anchors[] = {{"openssl", "", {}, 0}, {"openssl-no-sha-ni", "OPENSSL_ia32cap=:~0x20000000", {}, 0}};
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    // Ours first in every other round.
    double rates[2], ours = round % 2 ? Sha1Rate(buffer, seconds) : 0;
    for (int a = 0; a < 2; ++a) rates[a] = OpensslSha1Rate(anchors[a].environment, seconds);
    if (round % 2 == 0) ours = Sha1Rate(buffer, seconds);
    best = std::max(best, ours);
    for (int a = 0; a < 2; ++a) {
      if (rates[a] <= 0) {
        fprintf(stderr, "openssl speed gave no SHA-1 figure\n");
        exit(2);
      }
      anchors[a].ratio.Add(rates[a] / ours);
      anchors[a].best = std::max(anchors[a].best, rates[a]);
    }
  }
  printf("sha1 %.0f\n", best);
  for (Anchor& a : anchors) {
    printf("sha1-ratio %s %.0f ", a.name, a.best);
    a.ratio.Print(stdout);
    printf("\n");
  }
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
  int rounds = argc > 3 && atoi(argv[3]) > 0 ? atoi(argv[3]) : 7;
  CryptoInit();
  BenchSha1(seconds, rounds);
  BenchVerify(argv[1], "k1024", seconds);
  BenchVerify(argv[1], "k2048", seconds);
  CryptoTerminate();
  return 0;
}
