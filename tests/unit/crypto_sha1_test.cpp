// SHA-1 against the published vectors (FIPS 180, RFC 3174), with the input fed in every
// possible split, and against Python's hashlib for every length around the padding edges.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "crypto/crypto.h"
#include "crypto/sha1.h"
#include "thread_state_fixture.h"

namespace {

// Checks SHA-1 through its reset, feed and final calls, and through the crypto module's one-shot
// and context calls. Digests are turned into lower-case hex so that they compare as text with the
// published values and with hashlib's hexdigest. The split and chunk tests reuse digests from the
// vector table, so a failure in them alone points at what is carried between feeds. The hashlib
// test writes its cases to a file and lets a python3 process judge them.
std::string Hex(const uint8_t* d, size_t n) {
  std::string t;
  // Two digits and the terminator take three bytes, so no byte's text is cut.
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%02x", d[i]);
    t += buf;
  }
  return t;
}

std::string Digest(const std::string& message) {
  Sha1Context c;
  Sha1Reset(&c);
  Sha1Feed(&c, reinterpret_cast<const uint8_t*>(message.data()),
           static_cast<uint32_t>(message.size()));
  uint8_t d[20];
  Sha1Final(&c, d);
  return Hex(d, 20);
}

std::string Repeat(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
    "qrsmnopqrstnopqrstu";

struct Vector {
  std::string message;
  const char* digest;
};

TEST(Sha1, PublishedVectors) {
  const Vector vectors[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {k896, "a49b2446a02c645bf419f995b67091253a04a259"},
      {Repeat("a", 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {Repeat("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
  };
  // A failure is labelled with the message's length, since one of the messages is a million
  // characters long.
  for (const Vector& v : vectors) EXPECT_EQ(Digest(v.message), v.digest) << v.message.size();
}

// Every split of the message into three updates gives the same digest.
TEST(Sha1, UpdatesSplitAtEveryBoundary) {
  const auto* p = reinterpret_cast<const uint8_t*>(k896.data());
  const uint32_t n = static_cast<uint32_t>(k896.size());
  for (uint32_t i = 0; i <= n; ++i) {
    // Starting j at i lets any of the three parts be empty. With n = 112 this makes 113 * 114 / 2
    // = 6441 splits.
    for (uint32_t j = i; j <= n; ++j) {
      Sha1Context c;
      Sha1Reset(&c);
      Sha1Feed(&c, p, i);
      Sha1Feed(&c, p + i, j - i);
      Sha1Feed(&c, p + j, n - j);
      uint8_t d[20];
      Sha1Final(&c, d);
      ASSERT_EQ(Hex(d, 20), "a49b2446a02c645bf419f995b67091253a04a259") << i << " " << j;
    }
  }
}

// The million-'a' message fed in chunks of every size from 1 to 130 bytes in turn.
TEST(Sha1, MillionAInUnevenChunks) {
  std::string a = Repeat("a", 1000000);
  Sha1Context c;
  Sha1Reset(&c);
  uint32_t at = 0, chunk = 1;
  while (at < a.size()) {
    // The last chunk is cut to the bytes that are left, so the feed never reads past the string.
    uint32_t take = std::min<uint32_t>(chunk, static_cast<uint32_t>(a.size()) - at);
    Sha1Feed(&c, reinterpret_cast<const uint8_t*>(a.data()) + at, take);
    at += take;
    // Sizes run 1, 2, ... 130 and then return to 1, because 130 % 130 + 1 = 1. They pass below, at
    // and above the 64-byte block, and chunks start at shifting offsets within it.
    chunk = chunk % 130 + 1;
  }
  uint8_t d[20];
  Sha1Final(&c, d);
  EXPECT_EQ(Hex(d, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Lengths 0 to 300 of pseudo-random bytes against hashlib.
TEST(Sha1, AgreesWithHashlibAcrossPaddingEdges) {
  std::string dir = std::string(N7Q_BINARY_DIR) + "/oracle";
  // The result is not checked because the folder may remain from an earlier run; if it could not
  // be made, the fopen check below fails.
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/sha1_cases.txt";
  FILE* out = fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  uint32_t s = 12345;
  std::vector<uint8_t> data;
  // The byte is appended after the digest is taken, so each pass hashes exactly length bytes and
  // the first hashes none.
  for (int length = 0; length <= 300; ++length) {
    uint8_t d[20];
    Sha1Context c;
    Sha1Reset(&c);
    Sha1Feed(&c, data.data(), static_cast<uint32_t>(data.size()));
    Sha1Final(&c, d);
    // An empty message is written as "-", because split() would otherwise find only one field on
    // the line.
    fprintf(out, "%s %s\n", data.empty() ? "-" : Hex(data.data(), data.size()).c_str(),
            Hex(d, 20).c_str());
    s = s * 1103515245u + 12345u;
    data.push_back(static_cast<uint8_t>(s >> 16));
  }
  // Closing flushes the buffered lines, so it must come before python3 reads the file.
  fclose(out);
  std::string command =
      "python3 -c \"import hashlib,sys\n"
      "bad=0\n"
      "for line in open(sys.argv[1]):\n"
      "  m,d=line.split()\n"
      "  m=b'' if m=='-' else bytes.fromhex(m)\n"
      "  if hashlib.sha1(m).hexdigest()!=d: bad+=1; print('length',len(m),'wrong')\n"
      "sys.exit(1 if bad else 0)\" " +
      path;
  EXPECT_EQ(system(command.c_str()), 0);
}

// The module's one-shot digest is the same SHA-1, and it gives its context back.
TEST(Sha1, ModuleOneShotAndContexts) {
  CryptoInit();
  uint8_t d[20];
  ASSERT_EQ(n7qCryptoSha1("abc", 3, d), 0);
  EXPECT_EQ(Hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  ASSERT_EQ(n7qCryptoSha1(nullptr, 0, d), 0);
  EXPECT_EQ(Hex(d, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  Sha1Context* c = n7qCryptoSha1Start();
  ASSERT_NE(c, nullptr);
  // Fed a byte at a time, these 56 bytes plus the 0x80 byte and 8-byte length need 65, so the
  // padding runs into a second block.
  for (char ch : k448) ASSERT_EQ(n7qCryptoSha1Update(c, &ch, 1), 0);
  ASSERT_EQ(n7qCryptoSha1Finish(c, d), 0);
  EXPECT_EQ(Hex(d, 20), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  for (int i = 0; i < kCryptoContextCount; ++i) EXPECT_FALSE(CryptoContextInUse(i));
  CryptoTerminate();
}

}  // namespace
