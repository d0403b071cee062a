// Big-integer results against Python's integers: this program runs a few thousand random
// cases of every operation (sign, carry and limb-boundary edges weighted in), writes operands
// and results to the build folder, and tests/oracle/bignum_check.py recomputes each result
// and checks that it is canonical.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "crypto/bignum.h"
#include "thread_state_fixture.h"

namespace {

struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

// Byte lengths that land on or next to limb boundaries (31 bits), the Karatsuba threshold
// (11 and 12 limbs), RSA sizes, and plain small ones.
const int kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 23, 31, 32, 39, 42, 43,
                        44, 46, 47, 48, 50, 62, 63, 64, 65, 93, 94, 100, 127, 128, 129, 160,
                        192, 255, 256, 257};

std::vector<uint8_t> Bytes(Rng& rng, int length) {
  std::vector<uint8_t> b(length);
  switch (rng.Below(6)) {
    case 0:  // all ones: carry and borrow chains through every limb
      for (auto& x : b) x = 0xFF;
      break;
    case 1:  // a power of two
      if (length) b[0] = static_cast<uint8_t>(0x80 >> rng.Below(8));
      break;
    case 2:  // sparse: zero limbs inside and at the bottom
      for (int i = 0; i < length; i += 1 + static_cast<int>(rng.Below(9)))
        b[i] = static_cast<uint8_t>(rng.Next());
      break;
    default:
      for (auto& x : b) x = static_cast<uint8_t>(rng.Next());
  }
  return b;
}

int RandomLength(Rng& rng, int limit) {
  int n;
  do n = kLengths[rng.Below(sizeof(kLengths) / sizeof(kLengths[0]))];
  while (n > limit);
  return n;
}

BigNum* Random(Rng& rng, int limit, bool maySign) {
  std::vector<uint8_t> b = Bytes(rng, RandomLength(rng, limit));
  BigNum* x = BigNumFromBytes(b.data(), static_cast<int32_t>(b.size()));
  if (maySign && rng.Below(2)) x = BigNumNegate(x);
  return x;
}

std::string Text(const BigNum* x) {
  std::string t = x->sign < 0 ? "-:" : "+:";
  char buf[24];
  for (int32_t i = 0; i < x->count; ++i) {
    snprintf(buf, sizeof buf, i ? ",%llx" : "%llx", static_cast<long long>(x->limbs[i]));
    t += buf;
  }
  return t;
}

class Oracle {
 public:
  explicit Oracle(FILE* out) : out_(out) {}
  // Writes "op operands = result", releases the result.
  void Line(const char* op, const std::string& operands, BigNum* result) {
    ASSERT_NE(result, nullptr) << op << " " << operands;
    fprintf(out_, "%s %s = %s\n", op, operands.c_str(), Text(result).c_str());
    BigNumRelease(result);
    ++lines_;
  }
  void Value(const char* op, const std::string& operands, long long value) {
    fprintf(out_, "%s %s = %lld\n", op, operands.c_str(), value);
    ++lines_;
  }
  int lines() const { return lines_; }

 private:
  FILE* out_;
  int lines_ = 0;
};

std::string Hex(const std::vector<uint8_t>& b) {
  std::string t;
  char buf[4];
  for (uint8_t x : b) {
    snprintf(buf, sizeof buf, "%02x", x);
    t += buf;
  }
  return t.empty() ? "-" : t;
}

// Operands for a binary case, with the pairs that sit on sign and carry edges mixed in.
void Pair(Rng& rng, BigNum** a, BigNum** b, int limit) {
  *a = Random(rng, limit, true);
  switch (rng.Below(8)) {
    case 0:  // b = a
      *b = BigNumRetain(*a);
      if (rng.Below(2)) *b = BigNumNegate(*b);
      break;
    case 1:  // b = a +/- 1
      *b = rng.Below(2) ? BigNumAdd(BigNumRetain(*a), BigNumFromInt(1))
                        : BigNumSub(BigNumRetain(*a), BigNumFromInt(1));
      break;
    default:
      *b = Random(rng, limit, true);
  }
}

std::string Join(BigNum* a, BigNum* b) { return Text(a) + " " + Text(b); }

int LiveNumbers() { return BigNumStateGet()->liveCount; }

TEST(BigNumOracle, EveryOperationAgreesWithPython) {
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  if (const char* env = getenv("N7Q_ORACLE_SEED")) seed = strtoull(env, nullptr, 0);
  printf("seed 0x%llx\n", static_cast<unsigned long long>(seed));
  Rng rng{seed};

  std::string dir = std::string(N7Q_BINARY_DIR) + "/oracle";
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/bignum_cases.txt";
  FILE* out = fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr) << path;
  Oracle oracle(out);

  BigNumInit();
  const int constants = LiveNumbers();

  for (int i = 0; i < 400; ++i) {
    std::vector<uint8_t> b = Bytes(rng, RandomLength(rng, 257));
    // Leading zero bytes must not change the value.
    if (rng.Below(3) == 0) b.insert(b.begin(), rng.Below(5), 0);
    oracle.Line("frombytes", Hex(b), BigNumFromBytes(b.data(), static_cast<int32_t>(b.size())));
  }
  for (int i = 0; i < 2000; ++i) {
    BigNum *a, *b;
    Pair(rng, &a, &b, 257);
    std::string ops = Join(a, b);
    oracle.Line(i % 2 ? "add" : "sub", ops, i % 2 ? BigNumAdd(a, b) : BigNumSub(a, b));
  }
  for (int i = 0; i < 1200; ++i) {
    BigNum *a, *b;
    Pair(rng, &a, &b, 257);
    std::string ops = Join(a, b);
    // Both methods on the same operands: Karatsuba from 12 limbs up, rows below.
    oracle.Line("mulschool", ops, BigNumMulSchoolbook(BigNumRetain(a), BigNumRetain(b)));
    oracle.Line("mul", ops, BigNumMul(a, b));
  }
  for (int i = 0; i < 600; ++i) {
    BigNum* a = Random(rng, 257, true);
    static const int32_t kWords[] = {0, 1, -1, 2, 46340, -46341, 0x7FFFFFFF, INT32_MIN};
    int32_t w = rng.Below(2) ? kWords[rng.Below(8)] : static_cast<int32_t>(rng.Next());
    // Operand texts are made before the call: operations may reuse their operands' storage.
    std::string ops = Text(a) + " " + std::to_string(w);
    oracle.Line("mulword", ops, BigNumMulWord(a, w));
    a = Random(rng, 257, true);
    static const int64_t kDivisors[] = {1, -1, 2, 3, 46340, 0x7FFFFFFF, 0x80000000LL,
                                        0xFFFFFFFFLL, 0x100000000LL, INT64_MAX, INT64_MIN};
    int64_t d = rng.Below(2) ? kDivisors[rng.Below(11)] : static_cast<int64_t>(rng.Next());
    if (d == 0) d = 7;
    ops = Text(a) + " " + std::to_string(d);
    oracle.Line("divword", ops, BigNumDivWord(a, d));
    a = Random(rng, 257, true);
    ops = Text(a);
    oracle.Line("negate", ops, BigNumNegate(a));
  }
  for (int i = 0; i < 1500; ++i) {
    BigNum* d = Random(rng, 129, true);
    if (BigNumCompare(BigNumRetain(d), BigNumFromInt(0)) == 0) {
      BigNumRelease(d);
      d = BigNumFromInt(rng.Below(2) ? 3 : -1);
    }
    BigNum* a;
    switch (rng.Below(4)) {
      case 0:  // a multiple of d, give or take one: quotients right at the edge
        a = BigNumAdd(BigNumMul(BigNumRetain(d), Random(rng, 129, true)),
                      BigNumFromInt(static_cast<int64_t>(rng.Below(3)) - 1));
        break;
      case 1:  // smaller than d
        a = BigNumDivWord(BigNumRetain(d), 3);
        break;
      default:
        a = Random(rng, 257, true);
    }
    std::string ops = Join(a, d);
    oracle.Line("div", ops, BigNumDivide(BigNumRetain(a), BigNumRetain(d)));
    BigNum* m = BigNumMulWord(d, d->sign);  // |d| > 0
    ops = Join(a, m);
    oracle.Line("mod", ops, BigNumMod(a, m));
  }
  for (int i = 0; i < 400; ++i) {
    BigNum* m = Random(rng, 64, false);
    if (BigNumCompare(BigNumRetain(m), BigNumFromInt(0)) == 0) {
      BigNumRelease(m);
      m = BigNumFromInt(1);
    }
    BigNum* base = Random(rng, 80, true);
    BigNum* e = Random(rng, i < 40 ? 1 : 16, false);
    std::string ops = Text(base) + " " + Text(e) + " " + Text(m);
    oracle.Line("modpow", ops, BigNumModPow(base, e, m));
  }
  for (int i = 0; i < 12; ++i) {
    // RSA-sized: 1024-bit modulus, public exponent sizes.
    std::vector<uint8_t> mb = Bytes(rng, 128);
    mb[0] |= 0x80;
    mb[127] |= 1;
    BigNum* m = BigNumFromBytes(mb.data(), 128);
    BigNum* base = BigNumMod(Random(rng, 128, false), BigNumRetain(m));
    static const int64_t kExponents[] = {3, 65537, 0x01000001};
    BigNum* e = BigNumFromInt(kExponents[i % 3]);
    std::string ops = Text(base) + " " + Text(e) + " " + Text(m);
    oracle.Line("modpow", ops, BigNumModPow(base, e, m));
  }
  for (int i = 0; i < 800; ++i) {
    BigNum *a, *b;
    Pair(rng, &a, &b, 129);
    std::string ops = Join(a, b);
    oracle.Value("compare", ops, BigNumCompare(a, b));
  }

  EXPECT_EQ(LiveNumbers(), constants) << "numbers leaked by the operations";
  BigNumTeardown();
  EXPECT_FALSE(BigNumFailed());
  fclose(out);
  ASSERT_GT(oracle.lines(), 8000);

  std::string command = "python3 " N7Q_SOURCE_DIR "/tests/oracle/bignum_check.py " + path;
  EXPECT_EQ(system(command.c_str()), 0) << command;
}

}  // namespace
