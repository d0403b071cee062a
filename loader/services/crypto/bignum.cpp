#include "crypto/bignum.h"

#include "error_state.h"
#include "host/host_memory.h"
#include "memory/memory.h"

namespace {

constexpr int64_t kBase = int64_t(1) << 31;
constexpr int64_t kMask = kBase - 1;
// Keeps the byte size of every limb array within 32 bits.
constexpr int32_t kMaxLimbs = 1 << 26;
// Both operands at least this long: Karatsuba split.
constexpr int32_t kKaratsubaLimbs = 12;
// The code and level that every failure of the arithmetic records.
constexpr int32_t kBigNumFailureCode = 6;

BigNumState& St() { return *BigNumStateGet(); }

void Fail() {
  St().failed = 1;
  SetError(kErrCrypto, kBigNumFailureCode, kErrorLevelRejected);
}

bool IsImmortal(const BigNum* x) { return x->refs == kBigNumImmortal; }
bool IsZero(const BigNum* x) { return x->count == 1 && x->limbs[0] == 0; }

void ZeroLimbs(int64_t* limbs, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) limbs[i] = 0;
}

// Capacity of at least n limbs (doubling), count unchanged; 0 or 1 (recorded).
int Reserve(BigNum* x, int32_t n) {
  if (x->capacity >= n) return 0;
  if (n > kMaxLimbs) {
    Fail();
    return 1;
  }
  int32_t capacity = x->capacity * 2;
  if (capacity < n) capacity = n;
  if (capacity > kMaxLimbs) capacity = kMaxLimbs;
  void* grown = n7qReallocOS(x->limbs, static_cast<uint32_t>(capacity) * 8u, 1);
  if (!grown) {
    Fail();
    return 1;
  }
  x->limbs = static_cast<int64_t*>(grown);
  x->capacity = capacity;
  return 0;
}

// Count of at least n limbs, the new ones 0.
int Grow(BigNum* x, int32_t n) {
  if (x->count >= n) return 0;
  if (Reserve(x, n)) return 1;
  ZeroLimbs(x->limbs, x->count, n);
  x->count = n;
  return 0;
}

int CompareMagnitude(const BigNum* a, const BigNum* b) {
  if (a->count != b->count) return a->count > b->count ? 1 : -1;
  for (int32_t i = a->count - 1; i >= 0; --i) {
    if (a->limbs[i] != b->limbs[i]) return a->limbs[i] > b->limbs[i] ? 1 : -1;
  }
  return 0;
}

// Pushes x on a list through its next field.
void Push(BigNum** head, BigNum* x) {
  x->next = *head;
  *head = x;
}

// Unlinks x from a list; 1 when it was there.
int Unlink(BigNum** head, BigNum* x) {
  for (BigNum** link = head; *link; link = &(*link)->next) {
    if (*link == x) {
      *link = x->next;
      x->next = nullptr;
      return 1;
    }
  }
  return 0;
}

// A number the caller may change: x itself when it has one holder, else a copy (x released).
BigNum* MakePrivate(BigNum* x) {
  if (!x) return nullptr;
  if (x->refs == 1) return x;
  BigNum* copy = BigNumAlloc(x->count);
  if (copy) {
    for (int32_t i = 0; i < x->count; ++i) copy->limbs[i] = x->limbs[i];
    copy->sign = x->sign;
  }
  BigNumRelease(x);
  return copy;
}

// Normalises a result; on failure releases it and answers null.
BigNum* Finish(BigNum* x) {
  if (x && BigNumNormalize(x)) {
    BigNumRelease(x);
    return nullptr;
  }
  return x;
}

// limbs [from, from + n) of x as a new non-negative number (missing limbs 0).
BigNum* Slice(const BigNum* x, int32_t from, int32_t n) {
  BigNum* part = BigNumAlloc(n);
  if (!part) return nullptr;
  for (int32_t i = 0; i < n && from + i < x->count; ++i) part->limbs[i] = x->limbs[from + i];
  return Finish(part);
}

BigNum* AddSigned(BigNum* a, BigNum* b, bool subtract) {
  if (!a || !b) {
    BigNumRelease(a);
    BigNumRelease(b);
    return nullptr;
  }
  // b is checked when it is released.
  BigNumCheck(a);
  a = MakePrivate(a);
  if (!a || Grow(a, b->count)) {
    BigNumRelease(a);
    BigNumRelease(b);
    return nullptr;
  }
  // Equal signs add magnitudes for Add, differing signs for Sub.
  bool addMagnitudes = (a->sign == b->sign) != subtract;
  for (int32_t i = 0; i < b->count; ++i) {
    if (addMagnitudes)
      a->limbs[i] += b->limbs[i];
    else
      a->limbs[i] -= b->limbs[i];
  }
  BigNumRelease(b);
  return Finish(a);
}

BigNum* MulKaratsuba(BigNum* a, BigNum* b) {
  int32_t longer = a->count > b->count ? a->count : b->count;
  int32_t h = (longer + 1) / 2;
  // A square splits once and shares its halves and their sum (most products of a modular
  // power are squares).
  const bool square = a == b;
  BigNum* aHi = Slice(a, h, h);
  BigNum* aLo = Slice(a, 0, h);
  BigNum* bHi = square ? aHi : Slice(b, h, h);
  BigNum* bLo = square ? aLo : Slice(b, 0, h);
  int32_t sign = a->sign * b->sign;
  BigNumRelease(a);
  BigNumRelease(b);
  if (!aHi || !aLo || !bHi || !bLo) {
    BigNumRelease(aHi);
    BigNumRelease(aLo);
    if (!square) {
      BigNumRelease(bHi);
      BigNumRelease(bLo);
    }
    return nullptr;
  }
  BigNum* z2 = BigNumMul(BigNumRetain(aHi), BigNumRetain(bHi));
  BigNum* z0 = BigNumMul(BigNumRetain(aLo), BigNumRetain(bLo));
  BigNum* aSum = BigNumAdd(aHi, aLo);
  BigNum* bSum = square ? BigNumRetain(aSum) : BigNumAdd(bHi, bLo);
  BigNum* cross = BigNumMul(aSum, bSum);
  BigNum* z1 = BigNumSub(BigNumSub(cross, BigNumRetain(z2)), BigNumRetain(z0));
  BigNum* r = MakePrivate(z0);
  if (!r || !z1 || !z2) {
    BigNumRelease(r);
    BigNumRelease(z1);
    BigNumRelease(z2);
    return nullptr;
  }
  int32_t need = 2 * h + z2->count;
  if (h + z1->count > need) need = h + z1->count;
  if (Grow(r, need)) {
    BigNumRelease(r);
    BigNumRelease(z1);
    BigNumRelease(z2);
    return nullptr;
  }
  for (int32_t i = 0; i < z1->count; ++i) r->limbs[h + i] += z1->limbs[i];
  for (int32_t i = 0; i < z2->count; ++i) r->limbs[2 * h + i] += z2->limbs[i];
  BigNumRelease(z1);
  BigNumRelease(z2);
  r->sign = sign;
  return Finish(r);
}

// Shifts a private non-negative number right by one bit, dropping an emptied top limb.
void ShiftRightOne(BigNum* x) {
  int64_t* l = x->limbs;
  for (int32_t i = 0; i + 1 < x->count; ++i) l[i] = (l[i] >> 1) | ((l[i + 1] & 1) << 30);
  l[x->count - 1] >>= 1;
  if (x->count > 1 && l[x->count - 1] == 0) --x->count;
}

// Floor quotient of positive a by positive d of two limbs or more, |a| > |d|; or, when the
// remainder is wanted, a mod d instead.
BigNum* DivideLong(BigNum* a, BigNum* d, bool remainder) {
  // Scale both so that the divisor's top limb has bit 30 set: a quotient digit estimated from
  // the top limbs is then at most two too large, and one more limb of the divisor fixes that.
  int32_t shift = 0;
  while ((d->limbs[d->count - 1] << shift) < (kBase >> 1)) ++shift;
  if (shift) {
    a = BigNumMulWord(a, int32_t(1) << shift);
    d = BigNumMulWord(d, int32_t(1) << shift);
  }
  BigNum* u = MakePrivate(a);
  if (!u || !d || Grow(u, u->count + 1)) {
    BigNumRelease(u);
    BigNumRelease(d);
    return nullptr;
  }
  const int32_t n = d->count;
  const int32_t m = u->count - 1 - n;
  BigNum* q = BigNumAlloc(remainder ? n : m + 1);
  if (!q) {
    BigNumRelease(u);
    BigNumRelease(d);
    return nullptr;
  }
  int64_t* ul = u->limbs;
  const int64_t* v = d->limbs;
  const uint64_t vTop = static_cast<uint64_t>(v[n - 1]);
  const uint64_t vNext = static_cast<uint64_t>(v[n - 2]);
  for (int32_t j = m; j >= 0; --j) {
    uint64_t top = (static_cast<uint64_t>(ul[j + n]) << 31) | static_cast<uint64_t>(ul[j + n - 1]);
    uint64_t qhat = top / vTop;
    uint64_t rhat = top % vTop;
    if (qhat > static_cast<uint64_t>(kMask)) {
      qhat = static_cast<uint64_t>(kMask);
      rhat = top - qhat * vTop;
    }
    while (rhat <= static_cast<uint64_t>(kMask) &&
           qhat * vNext > ((rhat << 31) | static_cast<uint64_t>(ul[j + n - 2]))) {
      --qhat;
      rhat += vTop;
    }
    // u[j .. j + n] -= qhat * v, in 32-bit words: every limb and qhat are below 2^31.
    const uint32_t q32 = static_cast<uint32_t>(qhat);
    uint32_t carry = 0;  // below 2^32: q32 * v[i] + carry < 2^62 + 2^32
    uint32_t borrow = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint64_t p = static_cast<uint64_t>(q32) * static_cast<uint32_t>(v[i]) + carry;
      carry = static_cast<uint32_t>(p >> 31);
      uint32_t t = static_cast<uint32_t>(ul[i + j]) - (static_cast<uint32_t>(p) & 0x7FFFFFFFu) - borrow;
      borrow = t >> 31;
      ul[i + j] = t & 0x7FFFFFFFu;
    }
    int64_t t = ul[j + n] - static_cast<int64_t>(carry) - borrow;
    if (t < 0) {
      // qhat was one too large: add the divisor back.
      --qhat;
      int64_t c = 0;
      for (int32_t i = 0; i < n; ++i) {
        int64_t s = ul[i + j] + v[i] + c;
        ul[i + j] = s & kMask;
        c = s >> 31;
      }
      t += c;
    }
    ul[j + n] = t;
    if (!remainder) q->limbs[j] = static_cast<int64_t>(qhat);
  }
  if (remainder) {
    // The remainder is u's low n limbs, still scaled by 2^shift.
    for (int32_t i = 0; i < n; ++i) {
      int64_t above = i + 1 < n ? ul[i + 1] : 0;
      q->limbs[i] = ((ul[i] >> shift) | (above << (31 - shift))) & kMask;
    }
  }
  BigNumRelease(u);
  BigNumRelease(d);
  return Finish(q);
}

BigNum* MakeConstant(int64_t value) {
  BigNum* x = BigNumAlloc(1);
  if (!x) return nullptr;
  x->limbs[0] = value < 0 ? -value : value;
  x->sign = value < 0 ? -1 : 1;
  if (BigNumNormalize(x) || x->refs != 1) Fail();
  x->refs = kBigNumImmortal;
  return x;
}

void FreeList(BigNum* head) {
  while (head) {
    BigNum* next = head->next;
    HostMemoryFree(head->limbs);
    HostMemoryFree(head);
    head = next;
  }
}

}  // namespace

int BigNumFailed() { return St().failed; }

void BigNumInit() {
  BigNumState& s = St();
  s = BigNumState{};
  s.checkLevel = 3;
  s.zero = MakeConstant(0);
  s.one = MakeConstant(1);
  s.minusOne = MakeConstant(-1);
  s.c256 = MakeConstant(256);
}

void BigNumTeardown() {
  BigNumState& s = St();
  BigNum* constants[] = {s.zero, s.one, s.minusOne, s.c256};
  s.zero = s.one = s.minusOne = s.c256 = nullptr;
  for (BigNum* c : constants) {
    if (!c) continue;
    if (!IsImmortal(c)) Fail();
    c->refs = 1;
    BigNumRelease(c);
  }
  if (s.liveCount != 0) Fail();
  int32_t onFreeList = 0;
  for (BigNum* x = s.freeHead; x; x = x->next) {
    if (x->refs != 0) Fail();
    ++onFreeList;
  }
  if (onFreeList != s.freeCount) Fail();
  FreeList(s.liveHead);
  FreeList(s.freeHead);
  uint8_t failed = s.failed;
  s = BigNumState{};
  s.failed = failed;
}

BigNum* BigNumAlloc(int32_t n) {
  BigNumState& s = St();
  if (n < 1) n = 1;
  if (n > kMaxLimbs) {
    Fail();
    return nullptr;
  }
  BigNum* x = s.freeHead;
  if (x) {
    s.freeHead = x->next;
    --s.freeCount;
    x->next = nullptr;
    if (Reserve(x, n)) {
      Push(&s.freeHead, x);
      ++s.freeCount;
      return nullptr;
    }
  } else {
    x = static_cast<BigNum*>(n7qMallocOS(sizeof(BigNum), 1));
    if (!x) {
      Fail();
      return nullptr;
    }
    x->limbs = static_cast<int64_t*>(n7qMallocOS(static_cast<uint32_t>(n) * 8u, 1));
    if (!x->limbs) {
      HostMemoryFree(x);
      Fail();
      return nullptr;
    }
    x->capacity = n;
    x->next = nullptr;
  }
  ZeroLimbs(x->limbs, 0, n);
  x->count = n;
  x->sign = 1;
  x->refs = 1;
  if (s.checkLevel >= 3) Push(&s.liveHead, x);
  ++s.liveCount;
  return x;
}

BigNum* BigNumRetain(BigNum* x) {
  if (!x) return nullptr;
  // A number without holders is not brought back: that would put it on a list twice.
  BigNumCheck(x);
  if (IsImmortal(x) || x->refs <= 0) return x;
  ++x->refs;
  return x;
}

void BigNumRelease(BigNum* x) {
  if (!x) return;
  BigNumCheck(x);
  if (IsImmortal(x)) return;
  --x->refs;
  if (x->refs != 0) return;
  BigNumState& s = St();
  if (s.checkLevel >= 3) Unlink(&s.liveHead, x);
  --s.liveCount;
  Push(&s.freeHead, x);
  ++s.freeCount;
}

int BigNumCheck(BigNum* x) {
  BigNumState& s = St();
  if (!x) return 1;
  int bad = 0;
  if (s.checkLevel >= 1) {
    if (x->refs <= 0) bad = 1;
    if (s.checkLevel < 3 && x->next) bad = 1;
  }
  if (s.checkLevel >= 2) {
    int32_t n = 0;
    for (BigNum* y = s.freeHead; y; y = y->next, ++n) {
      if (y->refs != 0) bad = 1;
    }
    if (n != s.freeCount) bad = 1;
  }
  if (s.checkLevel >= 3) {
    // One walk of the live list: x must be on it, every number on it held.
    int32_t n = 0;
    bool found = false;
    for (BigNum* y = s.liveHead; y; y = y->next, ++n) {
      if (y->refs == 0) bad = 1;
      if (y == x) found = true;
    }
    if (!found || n != s.liveCount) bad = 1;
  }
  if (bad) Fail();
  return bad;
}

int BigNumNormalize(BigNum* x) {
  if (!x) return 1;
  if (IsImmortal(x)) return 0;
  int32_t n = x->count;
  for (int pass = 0; pass < 2; ++pass) {
    // Borrows and carries between the lower limbs (floor division by 2^31).
    int64_t* l = x->limbs;
    for (int32_t i = 0; i + 1 < n; ++i) {
      int64_t carry = l[i] >> 31;
      l[i] &= kMask;
      l[i + 1] += carry;
    }
    if (l[n - 1] >= 0) break;
    // Negative as a whole: flip the sign and negate every limb. The lower limbs are then
    // zero or negative, and the second pass borrows them back into range; the top limb
    // cannot become negative again because the value is now positive.
    x->sign = -x->sign;
    for (int32_t i = 0; i < n; ++i) l[i] = -l[i];
  }
  if (x->limbs[n - 1] < 0) {
    Fail();
    return 1;
  }
  while (x->limbs[n - 1] >= kBase) {
    if (Reserve(x, n + 1)) {
      x->count = n;
      return 1;
    }
    x->limbs[n] = x->limbs[n - 1] >> 31;
    x->limbs[n - 1] &= kMask;
    ++n;
  }
  while (n > 1 && x->limbs[n - 1] == 0) --n;
  x->count = n;
  if (n == 1 && x->limbs[0] == 0) x->sign = 1;
  return 0;
}

int BigNumCompare(BigNum* a, BigNum* b) {
  // Both are checked when they are released.
  int result = 2;
  if (a && b) {
    if (a == b)
      result = 0;
    else if (a->sign != b->sign)
      result = a->sign > b->sign ? 1 : -1;
    else
      result = CompareMagnitude(a, b) * a->sign;
  }
  BigNumRelease(a);
  BigNumRelease(b);
  return result;
}

BigNum* BigNumFromBytes(const uint8_t* bytes, int32_t length) {
  if (!bytes || length <= 0) return St().zero;
  int64_t bits = int64_t(length) * 8;
  if (bits / 31 + 1 > kMaxLimbs) {
    Fail();
    return nullptr;
  }
  BigNum* x = BigNumAlloc(static_cast<int32_t>((bits + 30) / 31));
  if (!x) return nullptr;
  // Packs the bytes, least significant first, 31 bits per limb.
  uint64_t acc = 0;
  int held = 0;
  int32_t limb = 0;
  for (int32_t i = length - 1; i >= 0; --i) {
    acc |= static_cast<uint64_t>(bytes[i]) << held;
    held += 8;
    if (held >= 31) {
      x->limbs[limb++] = static_cast<int64_t>(acc & kMask);
      acc >>= 31;
      held -= 31;
    }
  }
  if (held > 0) x->limbs[limb] = static_cast<int64_t>(acc);
  return Finish(x);
}

BigNum* BigNumFromInt(int64_t value) {
  BigNum* x = BigNumAlloc(3);
  if (!x) return nullptr;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  x->limbs[0] = static_cast<int64_t>(magnitude & kMask);
  x->limbs[1] = static_cast<int64_t>((magnitude >> 31) & kMask);
  x->limbs[2] = static_cast<int64_t>(magnitude >> 62);
  x->sign = value < 0 ? -1 : 1;
  return Finish(x);
}

BigNum* BigNumAdd(BigNum* a, BigNum* b) { return AddSigned(a, b, false); }

BigNum* BigNumSub(BigNum* a, BigNum* b) { return AddSigned(a, b, true); }

BigNum* BigNumNegate(BigNum* a) {
  if (!a) return nullptr;
  BigNumCheck(a);
  a = MakePrivate(a);
  if (!a) return nullptr;
  a->sign = -a->sign;
  return Finish(a);
}

BigNum* BigNumMulSchoolbook(BigNum* a, BigNum* b) {
  if (!a || !b) {
    BigNumRelease(a);
    BigNumRelease(b);
    return nullptr;
  }
  BigNum* r = BigNumAlloc(a->count + b->count);
  if (r) {
    // Each row carries as it goes, so no limb ever holds more than one product plus carries,
    // and the result keeps its full length until the one normalisation at the end.
    int64_t* rl = r->limbs;
    const int64_t* bl = b->limbs;
    const int32_t nb = b->count;
    for (int32_t i = 0; i < a->count; ++i) {
      uint64_t ai = static_cast<uint32_t>(a->limbs[i]);
      if (ai == 0) continue;
      uint32_t carry = 0;  // stays below 2^32
      for (int32_t j = 0; j < nb; ++j) {
        uint64_t t = static_cast<uint64_t>(rl[i + j]) + ai * static_cast<uint32_t>(bl[j]) + carry;
        rl[i + j] = static_cast<int64_t>(t & kMask);
        carry = static_cast<uint32_t>(t >> 31);
      }
      rl[i + nb] = static_cast<int64_t>(carry);
    }
    r->sign = a->sign * b->sign;
  }
  BigNumRelease(a);
  BigNumRelease(b);
  return Finish(r);
}

BigNum* BigNumMul(BigNum* a, BigNum* b) {
  if (!a || !b) {
    BigNumRelease(a);
    BigNumRelease(b);
    return nullptr;
  }
  // Both are checked when they are released.
  if (a->count >= kKaratsubaLimbs && b->count >= kKaratsubaLimbs) return MulKaratsuba(a, b);
  return BigNumMulSchoolbook(a, b);
}

BigNum* BigNumMulWord(BigNum* a, int32_t w) {
  if (!a) return nullptr;
  BigNumCheck(a);
  a = MakePrivate(a);
  if (!a) return nullptr;
  int64_t factor = w;
  if (factor < 0) {
    a->sign = -a->sign;
    factor = -factor;
  }
  for (int32_t i = 0; i < a->count; ++i) a->limbs[i] *= factor;
  return Finish(a);
}

BigNum* BigNumDivWord(BigNum* a, int64_t d) {
  if (!a) return nullptr;
  BigNumCheck(a);
  if (d == 0) {
    Fail();
    return a;
  }
  a = MakePrivate(a);
  if (!a) return nullptr;
  uint64_t divisor = static_cast<uint64_t>(d);
  if (d < 0) {
    a->sign = -a->sign;
    divisor = 0 - divisor;
  }
  int64_t* l = a->limbs;
  uint64_t rem = 0;
  if (divisor <= 0xFFFFFFFFu) {
    for (int32_t i = a->count - 1; i >= 0; --i) {
      uint64_t cur = (rem << 31) | static_cast<uint64_t>(l[i]);
      l[i] = static_cast<int64_t>(cur / divisor);
      rem = cur % divisor;
    }
  } else {
    // rem * 2^31 would not fit: one bit at a time (rem < divisor <= 2^63, so 2 rem fits).
    for (int32_t i = a->count - 1; i >= 0; --i) {
      uint64_t q = 0;
      for (int bit = 30; bit >= 0; --bit) {
        rem = (rem << 1) | ((static_cast<uint64_t>(l[i]) >> bit) & 1);
        q <<= 1;
        if (rem >= divisor) {
          rem -= divisor;
          q |= 1;
        }
      }
      l[i] = static_cast<int64_t>(q);
    }
  }
  return Finish(a);
}

BigNum* BigNumDivide(BigNum* a, BigNum* d) {
  if (!a || !d) {
    BigNumRelease(a);
    BigNumRelease(d);
    return nullptr;
  }
  BigNumCheck(a);
  BigNumCheck(d);
  BigNumState& s = St();
  if (IsZero(d)) {
    // The quotient has no meaning; zero will do.
    Fail();
    BigNumRelease(a);
    BigNumRelease(d);
    return s.zero;
  }
  if (IsZero(a)) {
    BigNumRelease(a);
    BigNumRelease(d);
    return s.zero;
  }
  bool negative = false;
  if (d->sign < 0) {
    negative = !negative;
    d = BigNumNegate(d);
  }
  if (a->sign < 0) {
    negative = !negative;
    a = BigNumNegate(a);
  }
  if (!a || !d) {
    BigNumRelease(a);
    BigNumRelease(d);
    return nullptr;
  }
  int order = CompareMagnitude(a, d);
  if (order <= 0) {
    BigNumRelease(a);
    BigNumRelease(d);
    if (order < 0) return s.zero;
    return negative ? s.minusOne : s.one;
  }
  BigNum* q;
  if (d->count == 1) {
    int64_t divisor = d->limbs[0];
    BigNumRelease(d);
    q = BigNumDivWord(a, divisor);
  } else {
    q = DivideLong(a, d, false);
  }
  return negative ? BigNumNegate(q) : q;
}

BigNum* BigNumMod(BigNum* a, BigNum* m) {
  if (!a || !m) {
    BigNumRelease(a);
    BigNumRelease(m);
    return nullptr;
  }
  // m is checked when it is released.
  BigNumCheck(a);
  if (m->sign > 0 && !IsZero(m)) {
    int order = CompareMagnitude(a, m);
    if (a->sign > 0 && order < 0) {
      BigNumRelease(m);
      return a;
    }
    if (m->count >= 2 && order > 0) {
      // The remainder of the long division itself: the same r as a - (a / m) m, in one pass.
      bool negative = a->sign < 0;
      if (negative) a = BigNumNegate(a);
      BigNum* r = DivideLong(a, BigNumRetain(m), true);
      if (r && negative && !IsZero(r)) r = BigNumSub(BigNumRetain(m), r);
      BigNumRelease(m);
      return r;
    }
  } else {
    Fail();
  }
  BigNum* q = BigNumDivide(BigNumRetain(a), BigNumRetain(m));
  BigNum* r = BigNumSub(a, BigNumMul(q, BigNumRetain(m)));
  if (r && r->sign < 0) r = BigNumAdd(r, BigNumRetain(m));
  BigNumRelease(m);
  return r;
}

BigNum* BigNumModPow(BigNum* base, BigNum* exponent, BigNum* modulus) {
  BigNum* result = St().one;
  if (!base || !exponent || !modulus) {
    result = nullptr;
  } else {
    BigNumCheck(base);
    BigNumCheck(exponent);
    BigNumCheck(modulus);
    exponent = MakePrivate(exponent);
    if (!exponent) {
      result = nullptr;
    } else {
      if (exponent->sign < 0) {
        Fail();
        exponent->sign = 1;
      }
      // Right to left: square the base once per exponent bit.
      while (!IsZero(exponent)) {
        if (exponent->limbs[0] & 1)
          result = BigNumMod(BigNumMul(result, BigNumRetain(base)), BigNumRetain(modulus));
        ShiftRightOne(exponent);
        if (!result || IsZero(exponent)) break;
        base = BigNumMod(BigNumMul(BigNumRetain(base), base), BigNumRetain(modulus));
        if (!base) break;
      }
      if (!base) {
        BigNumRelease(result);
        result = nullptr;
      }
    }
  }
  BigNumRelease(base);
  BigNumRelease(exponent);
  BigNumRelease(modulus);
  return result;
}
