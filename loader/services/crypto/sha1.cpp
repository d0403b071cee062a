/*
 * Computes a SHA-1 digest piece by piece. Compress folds 64-byte blocks into the five chaining
 * words and is the one place that does the hashing. Sha1Feed counts the input, tops up the partial
 * block kept in the context and passes full blocks on; Sha1Final sends the padding down the same
 * path, then writes the chaining words out big-endian. A context must be reset before its first
 * feed, because the bit count also tells where the next byte goes in the block.
 */
#include "crypto/sha1.h"

namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBig(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // One unaligned-safe word load and a byte swap instead of four loads and shifts.
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return __builtin_bswap32(v);
#else
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
#endif
}

inline void StoreBig(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The schedule lives in a 16-word ring; each round names its words by constant indices, so
// the compiler keeps the whole round sequence free of loops and index arithmetic.
#define SHA1_W(i) w[(i) & 15]
// Offsets 13, 8 and 2 are the words 3, 8 and 14 back, modulo 16. For i = 16 it reads slots 13, 8,
// 2 and 0 and overwrites slot 0, so rounds must run in order.
#define SHA1_NEXT(i) \
  (SHA1_W(i) = Rol(SHA1_W((i) + 13) ^ SHA1_W((i) + 8) ^ SHA1_W((i) + 2) ^ SHA1_W(i), 1))
// Only e and b change; the callers permute the names instead of moving five values. f must be used
// before b is rotated.
#define SHA1_ROUND(a, b, c, d, e, f, k, x)   \
  do {                                       \
    e += Rol(a, 5) + (f) + (k) + (x);        \
    b = Rol(b, 30);                          \
  } while (0)
#define F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define F2(b, c, d) ((b) ^ (c) ^ (d))
#define F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define R0(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, F1(b, c, d), 0x5A827999u, SHA1_W(i) = LoadBig(p + 4 * (i)))
#define R1(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, F1(b, c, d), 0x5A827999u, SHA1_NEXT(i))
#define R2(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, F2(b, c, d), 0x6ED9EBA1u, SHA1_NEXT(i))
#define R3(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, F3(b, c, d), 0x8F1BBCDCu, SHA1_NEXT(i))
#define R4(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, F2(b, c, d), 0xCA62C1D6u, SHA1_NEXT(i))
// Five rounds rotate the roles of the working variables back to where they started.
#define FIVE(R, i)               \
  R(a, b, c, d, e, (i));         \
  R(e, a, b, c, d, (i) + 1);     \
  R(d, e, a, b, c, (i) + 2);     \
  R(c, d, e, a, b, (i) + 3);     \
  R(b, c, d, e, a, (i) + 4)

void Compress(uint32_t* h, const uint8_t* p, uint32_t blocks) {
  uint32_t w[16];
  for (; blocks; --blocks, p += 64) {
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    FIVE(R0, 0);
    FIVE(R0, 5);
    FIVE(R0, 10);
    // Round 15 still loads input; rounds 16 to 19 keep its function and constant but take their
    // words from the ring.
    R0(a, b, c, d, e, 15);
    R1(e, a, b, c, d, 16);
    R1(d, e, a, b, c, 17);
    R1(c, d, e, a, b, 18);
    R1(b, c, d, e, a, 19);
    FIVE(R2, 20);
    FIVE(R2, 25);
    FIVE(R2, 30);
    FIVE(R2, 35);
    FIVE(R3, 40);
    FIVE(R3, 45);
    FIVE(R3, 50);
    FIVE(R3, 55);
    FIVE(R4, 60);
    FIVE(R4, 65);
    FIVE(R4, 70);
    FIVE(R4, 75);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}

}  // namespace

void Sha1Reset(Sha1Context* context) {
  context->h[0] = 0x67452301u;
  context->h[1] = 0xEFCDAB89u;
  context->h[2] = 0x98BADCFEu;
  context->h[3] = 0x10325476u;
  context->h[4] = 0xC3D2E1F0u;
  context->bitsLow = 0;
  context->bitsHigh = 0;
}

void Sha1Feed(Sha1Context* context, const uint8_t* data, uint32_t length) {
  uint32_t used = (context->bitsLow >> 3) & 63;
  uint32_t low = context->bitsLow + (length << 3);
  // The shift by 3 drops the top three bits of length, which belong in the high word: 0x20000000
  // bytes add 0 to low and 1 to high. The comparison adds the carry when low wraps.
  context->bitsHigh += (length >> 29) + (low < context->bitsLow ? 1 : 0);
  context->bitsLow = low;
  if (used) {
    uint32_t room = 64 - used;
    uint32_t take = length < room ? length : room;
    for (uint32_t i = 0; i < take; ++i) context->block[used + i] = data[i];
    data += take;
    length -= take;
    if (used + take < 64) return;
    Compress(context->h, context->block, 1);
  }
  // Whole blocks straight from the caller's buffer.
  if (length >= 64) {
    Compress(context->h, data, length / 64);
    data += length & ~63u;
    length &= 63;
  }
  // The block is empty or just compressed here, so the rest starts at index 0.
  for (uint32_t i = 0; i < length; ++i) context->block[i] = data[i];
}

void Sha1Final(Sha1Context* context, uint8_t* digest) {
  // The worst case is used = 56: pad is 64, and the 8 count bytes make 72.
  uint8_t tail[72];
  uint32_t used = (context->bitsLow >> 3) & 63;
  // 0x80, zeros up to 56 mod 64, then the 64-bit bit count.
  uint32_t pad = (used < 56 ? 56 : 120) - used;
  tail[0] = 0x80;
  for (uint32_t i = 1; i < pad; ++i) tail[i] = 0;
  StoreBig(tail + pad, context->bitsHigh);
  StoreBig(tail + pad + 4, context->bitsLow);
  // Feeding the tail would count the padding as message, so the count is saved and put back.
  uint32_t high = context->bitsHigh, low = context->bitsLow;
  Sha1Feed(context, tail, pad + 8);
  context->bitsHigh = high;
  context->bitsLow = low;
  for (int i = 0; i < 5; ++i) StoreBig(digest + 4 * i, context->h[i]);
}

void Sha1Wipe(Sha1Context* context) {
  // Volatile keeps the compiler from dropping these writes as dead stores.
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(context);
  for (uint32_t i = 0; i < sizeof(Sha1Context); ++i) p[i] = 0;
}
