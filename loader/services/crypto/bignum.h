// Arbitrary-precision signed integers for RSA signature checks.
//
// Value = sign * sum(limb[i] * 2^(31 i)). Canonical form: every limb in [0, 2^31), no zero top
// limb unless the number is 0, and 0 is one limb 0 with sign +1. Limbs are 64-bit so that sums
// and products of canonical limbs can be accumulated before normalisation.
//
// Ownership: every operation consumes one reference of each number it takes and returns a new
// reference; a caller that still needs an operand retains it first. A null result means the
// operation could not get memory (or was handed a null operand); it has been recorded as a
// failure, and every operation passes a null operand on as a null result, so a chain of
// operations needs one check at its end. BigNumFailed tells whether anything failed since
// BigNumInit, also when the calling thread records no errors.
#pragma once

#include <stdint.h>

struct BigNum {
  int32_t refs;     // holders; kBigNumImmortal for the constants; 0 only on the free list
  BigNum* next;     // free list or live list
  int32_t count;    // limbs in use, at least 1
  int32_t capacity; // limbs allocated
  int32_t sign;     // +1 or -1
  int64_t* limbs;   // least significant first
};

enum : int32_t { kBigNumImmortal = 123456789 };

struct BigNumState {
  int32_t checkLevel;   // 0 checks nothing .. 3 walks both lists on every check
  int32_t liveCount;
  int32_t freeCount;
  BigNum* zero;
  BigNum* one;
  BigNum* minusOne;
  BigNum* liveHead;
  BigNum* freeHead;
  BigNum* c256;         // built and torn down with the others; nothing uses it
  uint8_t failed;       // a failure was recorded since BigNumInit
};

// The arithmetic state inside the Crypto module's state block.
BigNumState* BigNumStateGet();

void BigNumInit();
void BigNumTeardown();
// 1 when a failure (allocation, broken invariant, bad operand) happened since BigNumInit.
int BigNumFailed();

// A number with one reference and n limbs, all 0, sign +1; null without memory.
BigNum* BigNumAlloc(int32_t n);
BigNum* BigNumRetain(BigNum* x);
void BigNumRelease(BigNum* x);
// Validates x and, at the higher check levels, both lists; 0 when all is well.
int BigNumCheck(BigNum* x);
// Brings x to canonical form in place; 0, or 1 when a needed extra limb could not be had.
int BigNumNormalize(BigNum* x);

// -1, 0 or 1 as a < b, a = b, a > b; 2 when an operand is missing. Consumes a and b.
int BigNumCompare(BigNum* a, BigNum* b);
BigNum* BigNumFromBytes(const uint8_t* bytes, int32_t length);
// The number of a signed 64-bit value.
BigNum* BigNumFromInt(int64_t value);

BigNum* BigNumAdd(BigNum* a, BigNum* b);
BigNum* BigNumSub(BigNum* a, BigNum* b);
BigNum* BigNumMul(BigNum* a, BigNum* b);
BigNum* BigNumNegate(BigNum* a);
BigNum* BigNumMulWord(BigNum* a, int32_t w);
// a / d truncated toward zero; d = 0 records a failure.
BigNum* BigNumDivWord(BigNum* a, int64_t d);
// a / d truncated toward zero (within one of the true quotient, as callers may assume).
BigNum* BigNumDivide(BigNum* a, BigNum* d);
// a mod m in [0, m) for m > 0; m <= 0 records a failure.
BigNum* BigNumMod(BigNum* a, BigNum* m);
// base ^ exponent mod modulus; a negative exponent records a failure (its magnitude is used).
BigNum* BigNumModPow(BigNum* base, BigNum* exponent, BigNum* modulus);

// Product by the schoolbook rows alone, whatever the sizes (for comparing the two methods).
BigNum* BigNumMulSchoolbook(BigNum* a, BigNum* b);
