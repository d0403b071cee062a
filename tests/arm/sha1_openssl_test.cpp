// The loader's SHA-1 against Debian's armhf openssl on the same ARM code: random messages of
// every length up to a few blocks and beyond, fed in random pieces, give openssl's digest.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "crypto/sha1.h"

namespace {

typedef unsigned char* (*OpensslSha1)(const unsigned char* data, size_t length, unsigned char* digest);

TEST(Sha1AgainstOpenssl, RandomMessagesInRandomPieces) {
  void* library = dlopen("libcrypto.so.3", RTLD_NOW);
  ASSERT_NE(library, nullptr) << "Debian's libssl3:armhf: " << dlerror();
  OpensslSha1 openssl = reinterpret_cast<OpensslSha1>(dlsym(library, "SHA1"));
  ASSERT_NE(openssl, nullptr);
  std::mt19937 rng(20261219);
  for (int n = 0; n < 3000; ++n) {
    uint32_t length = n < 300 ? uint32_t(n) : rng() % (n < 2900 ? 5000 : 300000);
    std::vector<uint8_t> message(length);
    for (uint8_t& b : message) b = uint8_t(rng());
    uint8_t expected[20], ours[20];
    openssl(message.data(), length, expected);
    Sha1Context c;
    Sha1Reset(&c);
    for (uint32_t at = 0; at < length;) {
      uint32_t piece = rng() % 3 == 0 ? rng() % 70 : rng() % (length - at + 1);
      if (piece > length - at) piece = length - at;
      Sha1Feed(&c, message.data() + at, piece);
      at += piece;
    }
    Sha1Final(&c, ours);
    ASSERT_EQ(0, memcmp(expected, ours, 20)) << "length " << length;
  }
  dlclose(library);
}

}  // namespace
