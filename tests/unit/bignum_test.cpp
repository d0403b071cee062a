// Big integers: the documented edge values, canonical form after normalisation, the two
// multiplication methods, recycling through the free list, and how failures are reported.
#include <gtest/gtest.h>

#include <vector>

#include "crypto/bignum.h"
#include "thread_state_fixture.h"

namespace {

class BigNumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BigNumInit();
    constants_ = BigNumStateGet()->liveCount;
  }
  void TearDown() override {
    if (BigNumStateGet()->checkLevel) BigNumTeardown();
  }
  // Numbers still held beyond the constants.
  int Held() const { return BigNumStateGet()->liveCount - constants_; }
  int constants_ = 0;
};

BigNum* Bytes(std::vector<uint8_t> b) {
  return BigNumFromBytes(b.data(), static_cast<int32_t>(b.size()));
}

// Compares and releases x; the value must also be in canonical form.
void ExpectValue(BigNum* x, int64_t value) {
  ASSERT_NE(x, nullptr);
  for (int32_t i = 0; i < x->count; ++i) {
    EXPECT_GE(x->limbs[i], 0) << "limb " << i;
    EXPECT_LT(x->limbs[i], int64_t(1) << 31) << "limb " << i;
  }
  if (x->count > 1) {
    EXPECT_NE(x->limbs[x->count - 1], 0);
  }
  if (x->count == 1 && x->limbs[0] == 0) {
    EXPECT_EQ(x->sign, 1);
  }
  EXPECT_EQ(BigNumCompare(x, BigNumFromInt(value)), 0) << value;
}

TEST_F(BigNumTest, FromBytesEdges) {
  BigNum* x = Bytes({0, 0, 1, 0});
  EXPECT_EQ(x->count, 1);
  ExpectValue(x, 256);
  x = Bytes({0x80, 0, 0, 0});
  ASSERT_EQ(x->count, 2);
  EXPECT_EQ(x->limbs[0], 0);
  EXPECT_EQ(x->limbs[1], 1);
  ExpectValue(x, int64_t(1) << 31);
  EXPECT_EQ(BigNumFromBytes(nullptr, 0), BigNumStateGet()->zero);
  uint8_t one = 1;
  EXPECT_EQ(BigNumFromBytes(&one, 0), BigNumStateGet()->zero);
  EXPECT_EQ(Held(), 0);
}

TEST_F(BigNumTest, CompareAndSmallResults) {
  EXPECT_EQ(BigNumCompare(BigNumFromInt(-1), BigNumFromInt(0)), -1);
  EXPECT_EQ(BigNumCompare(BigNumFromInt(0), BigNumFromInt(-1)), 1);
  EXPECT_EQ(BigNumCompare(BigNumFromInt(-5), BigNumFromInt(-3)), -1);
  EXPECT_EQ(BigNumCompare(BigNumFromInt(123456789012LL), BigNumFromInt(123456789012LL)), 0);
  BigNum* x = BigNumFromInt(9);
  EXPECT_EQ(BigNumCompare(BigNumRetain(x), x), 0);

  ExpectValue(BigNumMod(BigNumFromInt(-7), BigNumFromInt(3)), 2);
  ExpectValue(BigNumMod(BigNumFromInt(7), BigNumFromInt(3)), 1);
  ExpectValue(BigNumMod(BigNumFromInt(-9), BigNumFromInt(3)), 0);
  ExpectValue(BigNumModPow(BigNumFromInt(4), BigNumFromInt(13), BigNumFromInt(497)), 445);
  ExpectValue(BigNumModPow(BigNumFromInt(12345), BigNumFromInt(0), BigNumFromInt(497)), 1);
  ExpectValue(BigNumModPow(BigNumFromInt(-2), BigNumFromInt(3), BigNumFromInt(11)), 3);
  ExpectValue(BigNumDivide(BigNumFromInt(-7), BigNumFromInt(7)), -1);
  ExpectValue(BigNumDivide(BigNumFromInt(6), BigNumFromInt(7)), 0);
  ExpectValue(BigNumSub(BigNumFromInt(5), BigNumFromInt(5)), 0);
  ExpectValue(BigNumAdd(BigNumFromInt(-5), BigNumFromInt(5)), 0);
  EXPECT_EQ(Held(), 0);
  EXPECT_FALSE(BigNumFailed());
}

// Limbs as the operations leave them before normalising, and the value each stands for.
TEST_F(BigNumTest, NormalizeGivesCanonicalForm) {
  const int64_t B = int64_t(1) << 31;
  struct Row {
    std::vector<int64_t> limbs;
    int32_t sign;
    int64_t value;
  } rows[] = {
      {{1, -1}, 1, 1 - B},                  // negative top, non-zero limb below it
      {{5, 0, -1}, 1, 5 - B * B},           // the flip must not leave negative lower limbs
      {{-1, 0, 0}, 1, -1},                  // borrow through zero limbs
      {{0, -3}, -1, 3 * B},                 // negative twice over: positive
      {{B - 1, B - 1}, -1, -(B * B - 1)},
      {{B, B - 1}, 1, B * B},               // carry out of the top appends a limb
      {{-B, 1}, 1, 0},                      // zero keeps sign +1
      {{0, 0, 0, 0}, -1, 0},
      {{(B - 1) * (B - 1), 0}, 1, (B - 1) * (B - 1)},
  };
  for (const Row& r : rows) {
    BigNum* x = BigNumAlloc(static_cast<int32_t>(r.limbs.size()));
    ASSERT_NE(x, nullptr);
    for (size_t i = 0; i < r.limbs.size(); ++i) x->limbs[i] = r.limbs[i];
    x->sign = r.sign;
    ASSERT_EQ(BigNumNormalize(x), 0);
    SCOPED_TRACE(r.value);
    ExpectValue(x, r.value);
  }
  EXPECT_EQ(Held(), 0);
}

// Karatsuba from 12 limbs up and the schoolbook rows agree, operands with zero low limbs
// included (the rows must keep the product's full length throughout).
TEST_F(BigNumTest, BothMultiplicationMethodsAgree) {
  for (int la : {1, 11, 12, 13, 24, 34, 35, 70}) {
    for (int lb : {1, 11, 12, 34, 69}) {
      for (int shape = 0; shape < 3; ++shape) {
        BigNum* a = BigNumAlloc(la);
        BigNum* b = BigNumAlloc(lb);
        for (int i = 0; i < la; ++i) a->limbs[i] = shape == 1 && i < la - 1 ? 0 : (0x7FFFFFFF - i * 977) & 0x7FFFFFFF;
        for (int i = 0; i < lb; ++i) b->limbs[i] = shape == 2 ? 0x7FFFFFFF : (i * 2654435761u) & 0x7FFFFFFF;
        if (a->limbs[la - 1] == 0) a->limbs[la - 1] = 1;
        if (b->limbs[lb - 1] == 0) b->limbs[lb - 1] = 1;
        a->sign = shape == 2 ? -1 : 1;
        BigNum* k = BigNumMul(BigNumRetain(a), BigNumRetain(b));
        BigNum* s = BigNumMulSchoolbook(a, b);
        ASSERT_NE(k, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(BigNumCompare(k, s), 0) << la << "x" << lb << " shape " << shape;
      }
    }
  }
  EXPECT_EQ(Held(), 0);
  EXPECT_FALSE(BigNumFailed());
}

TEST_F(BigNumTest, ReleasedNumbersAreRecycledWithTheirLimbs) {
  BigNum* x = BigNumAlloc(4);
  int64_t* limbs = x->limbs;
  int free_before = BigNumStateGet()->freeCount;
  BigNumRelease(x);
  EXPECT_EQ(BigNumStateGet()->freeCount, free_before + 1);
  EXPECT_EQ(x->refs, 0);
  BigNum* y = BigNumAlloc(3);
  EXPECT_EQ(y, x);
  EXPECT_EQ(y->limbs, limbs);
  EXPECT_EQ(y->capacity, 4);
  BigNumRelease(y);
  // Growing doubles the capacity at least.
  BigNum* z = BigNumAlloc(6);
  EXPECT_EQ(z, x);
  EXPECT_EQ(z->capacity, 8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(z->limbs[i], 0);
  BigNumRelease(z);
  EXPECT_EQ(Held(), 0);
}

TEST_F(BigNumTest, ConstantsAreNeverChanged) {
  BigNumState* s = BigNumStateGet();
  BigNum* r = BigNumAdd(s->one, BigNumFromInt(41));
  ExpectValue(r, 42);
  ExpectValue(BigNumNegate(s->minusOne), 1);
  EXPECT_EQ(s->one->refs, kBigNumImmortal);
  ExpectValue(s->one, 1);
  ExpectValue(s->minusOne, -1);
  ExpectValue(s->zero, 0);
  ExpectValue(s->c256, 256);
}

// Every failure marks the arithmetic as failed, whether or not the thread records errors.
TEST_F(BigNumTest, FailuresAreFlagged) {
  struct Row {
    const char* what;
    BigNum* (*run)();
  } rows[] = {
      {"divide by zero", [] { return BigNumDivide(BigNumFromInt(5), BigNumFromInt(0)); }},
      {"divide word by zero", [] { return BigNumDivWord(BigNumFromInt(5), 0); }},
      {"mod zero", [] { return BigNumMod(BigNumFromInt(5), BigNumFromInt(0)); }},
      {"mod negative", [] { return BigNumMod(BigNumFromInt(5), BigNumFromInt(-3)); }},
      {"negative exponent",
       [] { return BigNumModPow(BigNumFromInt(2), BigNumFromInt(-3), BigNumFromInt(7)); }},
      {"too many limbs", [] { return BigNumAlloc(1 << 27); }},
  };
  BigNumTeardown();
  for (const Row& r : rows) {
    BigNumInit();
    BigNumRelease(r.run());
    BigNumTeardown();
    EXPECT_TRUE(BigNumFailed()) << r.what;
  }
  BigNumInit();
  BigNumTeardown();
  EXPECT_FALSE(BigNumFailed());
  BigNumInit();
}

TEST_F(BigNumTest, MissingOperandsGiveMissingResults) {
  BigNum* x = BigNumFromInt(3);
  EXPECT_EQ(BigNumAdd(nullptr, BigNumRetain(x)), nullptr);
  EXPECT_EQ(BigNumMul(BigNumRetain(x), nullptr), nullptr);
  EXPECT_EQ(BigNumModPow(BigNumRetain(x), nullptr, BigNumRetain(x)), nullptr);
  EXPECT_EQ(BigNumCompare(nullptr, BigNumRetain(x)), 2);
  EXPECT_EQ(BigNumFromBytes(reinterpret_cast<const uint8_t*>(this), 0x7FFFFFFF), nullptr);
  BigNumRelease(x);
  // The operands were consumed all the same.
  EXPECT_EQ(Held(), 0);
}

TEST_F(BigNumTest, TeardownFreesAndReportsAHeldNumber) {
  BigNum* held = BigNumFromInt(77);
  ASSERT_NE(held, nullptr);
  BigNumTeardown();
  EXPECT_TRUE(BigNumFailed());
  EXPECT_EQ(BigNumStateGet()->liveHead, nullptr);
  EXPECT_EQ(BigNumStateGet()->freeHead, nullptr);
}

TEST_F(BigNumTest, ChecksFindBrokenInvariants) {
  BigNum* x = BigNumFromInt(5);
  EXPECT_EQ(BigNumCheck(x), 0);
  EXPECT_FALSE(BigNumFailed());
  BigNumStateGet()->liveCount += 1;  // the count no longer matches the live list
  EXPECT_NE(BigNumCheck(x), 0);
  EXPECT_TRUE(BigNumFailed());
  BigNumStateGet()->liveCount -= 1;
  BigNumRelease(x);
  // A released number is neither brought back by a retain nor put on the free list twice.
  int free_count = BigNumStateGet()->freeCount;
  BigNumRetain(x);
  BigNumRelease(x);
  EXPECT_EQ(BigNumStateGet()->freeCount, free_count);
}

}  // namespace
