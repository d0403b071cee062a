/*
 * Implements string copying, searching, comparison, integer parsing and bulk memory work on raw
 * pointers, with no state, no allocation and no null checks, so callers own every buffer and its
 * size. The string routines are plain byte loops, many resting on StrLen. StrToL and StrToUL share
 * one parser and differ only in the flags they pass. MemCopy, MemMove and MemSet first align the
 * destination, then use 64-byte blocks, words and single bytes in turn. MemMove hands the cases
 * that can run upwards to MemCopy, which ties that routine to an ascending order.
 */
#include "clib/strings.h"

#include "arch_cpu.h"

// Keep the compiler from turning these loops back into calls of the host's memcpy/memset.
#if defined(__GNUC__) && !defined(__clang__)  // GCC's option; clang has no such pragma
#pragma GCC optimize("no-tree-loop-distribute-patterns")
#endif

namespace {

// may_alias lets the memory loops access objects of other types without breaking the aliasing
// rules. The type still needs 4-byte alignment, so stores go through it only after the destination
// has been aligned.
typedef uint32_t __attribute__((may_alias)) Word;
// A word at any address: one load where the CPU allows it (ARMv7, x86), bytes where not.
typedef uint32_t __attribute__((may_alias, aligned(1))) LooseWord;

// Copies and fills shorter than this go byte by byte; longer ones first bring the
// destination to a word.
constexpr uint32_t kWordsFrom = 8;
constexpr uint32_t kBlock = 64;

// The cast fixes the sign, because plain char is unsigned by default on some targets, ARM Linux
// among them.
inline int SignedByte(const char* p) { return static_cast<signed char>(*p); }

// One bit per byte value, for the span routines.
struct ByteSet {
  // Byte c lives in word c >> 5 at bit c & 31: 'a' (97) is bit 1 of word 3.
  uint32_t bits[8];
};

inline void ByteSetFill(ByteSet* set, const char* chars) {
  for (int i = 0; i < 8; ++i) set->bits[i] = 0;
  for (; *chars; ++chars) {
    // Without the unsigned cast, bytes from 0x80 up could become negative and index before the
    // array.
    unsigned char c = static_cast<unsigned char>(*chars);
    set->bits[c >> 5] |= 1u << (c & 31);
  }
}

inline bool ByteSetHas(const ByteSet* set, char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return (set->bits[c >> 5] >> (c & 31)) & 1u;
}

inline bool IsSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

char* StrCopy(char* dst, const char* src) {
  char* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

char* StrCat(char* dst, const char* src) {
  StrCopy(dst + StrLen(dst), src);
  return dst;
}

// n limits what is taken from src, not the size of dst, which needs room for its old text, up to n
// characters and the NUL.
char* StrNCat(char* dst, const char* src, uint32_t n) {
  char* d = dst + StrLen(dst);
  while (n > 0 && *src) {
    *d++ = *src++;
    --n;
  }
  *d = 0;
  return dst;
}

char* StrNCopy(char* dst, const char* src, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

// The source is measured in full first, so a result of size or more tells the caller the text was
// cut: "hello" with size 4 stores "hel" and gives 5.
uint32_t StrLCopy(char* dst, const char* src, uint32_t size) {
  uint32_t len = StrLen(src);
  if (size > 0) {
    uint32_t n = len < size - 1 ? len : size - 1;
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
    dst[n] = 0;
  }
  return len;
}

uint32_t StrLCat(char* dst, const char* src, uint32_t size) {
  uint32_t dlen = StrLen(dst);
  uint32_t slen = StrLen(src);
  // False for size 0 and when dst has no spare character, so dst then stays untouched. With "abc"
  // in dst and size 6, room is 2: appending "defg" leaves "abcde" and gives 7.
  if (dlen + 1 < size) {
    uint32_t room = size - 1 - dlen;
    uint32_t n = slen < room ? slen : room;
    for (uint32_t i = 0; i < n; ++i) dst[dlen + i] = src[i];
    dst[dlen + n] = 0;
  }
  return dlen + slen;
}

uint32_t StrLen(const char* s) {
  const char* p = s;
  while (*p) ++p;
  return static_cast<uint32_t>(p - s);
}

uint32_t StrNLen(const char* s, uint32_t n) {
  // The bound is tested before the byte is read, so s needs no terminator within its first n
  // bytes.
  uint32_t i = 0;
  while (i < n && s[i]) ++i;
  return i;
}

uint32_t Str16Len(const uint16_t* s) {
  const uint16_t* p = s;
  while (*p) ++p;
  return static_cast<uint32_t>(p - s);
}

uint32_t StrSpan(const char* s, const char* accept) {
  ByteSet set;
  ByteSetFill(&set, accept);
  uint32_t i = 0;
  while (s[i] && ByteSetHas(&set, s[i])) ++i;
  return i;
}

uint32_t StrCSpan(const char* s, const char* reject) {
  ByteSet set;
  ByteSetFill(&set, reject);
  uint32_t i = 0;
  while (s[i] && !ByteSetHas(&set, s[i])) ++i;
  return i;
}

char* StrFind(const char* haystack, const char* needle) {
  if (!*haystack) return nullptr;
  if (!*needle) return const_cast<char*>(haystack);
  for (const char* h = haystack; *h; ++h) {
    if (*h != *needle) continue;
    const char* a = h;
    const char* b = needle;
    while (*b && *a == *b) {
      ++a;
      ++b;
    }
    // Tested before the end of the haystack, so a match that finishes exactly there still counts,
    // as "ab" in "xab".
    if (!*b) return const_cast<char*>(h);
    if (!*a) break;  // the rest of the haystack is shorter than the needle
  }
  return nullptr;
}

char* StrFindChar(const char* s, int c) {
  if (c == 0) return nullptr;
  for (; *s; ++s)
    if (SignedByte(s) == c) return const_cast<char*>(s);
  return nullptr;
}

char* StrFindLastChar(const char* s, int c) {
  if (c == 0) return nullptr;
  const char* found = nullptr;
  for (; *s; ++s)
    if (SignedByte(s) == c) found = s;
  return const_cast<char*>(found);
}

int32_t StrCompare(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // With 0x80 against 'a' this is -128 - 97 = -225, so bytes above 0x7F sort before ASCII.
  return SignedByte(a) - SignedByte(b);
}

int32_t StrNCompare(const char* a, const char* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return SignedByte(a + i) - SignedByte(b + i);
    if (!a[i]) return 0;
  }
  return 0;
}

int32_t StrICompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = CharToUpper(SignedByte(a));
    int cb = CharToUpper(SignedByte(b));
    // Equal zeros end the loop; a zero on one side only is already a difference. '_' against 'a'
    // gives 95 - 65 = 30.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

int32_t StrNICompare(const char* a, const char* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    int ca = CharToUpper(SignedByte(a + i));
    int cb = CharToUpper(SignedByte(b + i));
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int32_t MemCompare(const void* a, const void* b, uint32_t n) {
  const signed char* pa = static_cast<const signed char*>(a);
  const signed char* pb = static_cast<const signed char*>(b);
  for (uint32_t i = 0; i < n; ++i)
    if (pa[i] != pb[i]) return pa[i] - pb[i];
  return 0;
}

int CharToUpper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

int CharToLower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

namespace {

// Shared by StrToL and StrToUL; `letters` is 'z' (any letter) or 'f' (hex letters only).
uint32_t ParseUnsigned(const char* text, char** end, int base, bool skip_hex_prefix, char letters) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Kept for the case without digits: "0xg" in base 16 through StrToL skips the prefix, finds no
  // digit and reports the position of the '0'.
  const char* after_sign = p;
  if (base == 0) {
    if (p[0] == '0' && p[1] == 'x') {
      base = 16;
      p += 2;
    } else if (p[0] == '0') {
      // The 0 is not skipped, so it counts as a digit: "08" gives 0 with *end at the '8'.
      base = 8;
    } else {
      base = 10;
    }
  } else if (base == 16 && skip_hex_prefix && p[0] == '0' && p[1] == 'x') {
    p += 2;
  }
  uint32_t value = 0;
  const char* first_digit = p;
  for (;; ++p) {
    int c = *p;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= letters)
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= letters - 32)
      digit = c - 'A' + 10;
    else
      break;
    // Ends the number at a digit too large for the base: "19" in base 8 gives 1 and leaves the
    // '9'.
    if (digit >= base) break;
    // Unsigned arithmetic makes overflow well defined: "4294967297" gives 1.
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  if (end) *end = const_cast<char*>(p == first_digit ? after_sign : p);
  return negative ? 0u - value : value;
}

}  // namespace

uint32_t StrToUL(const char* text, char** end, int base) {
  return ParseUnsigned(text, end, base, false, 'f');
}

int32_t StrToL(const char* text, char** end, int base) {
  return static_cast<int32_t>(ParseUnsigned(text, end, base, true, 'z'));
}

int32_t StrToInt(const char* text) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulated unsigned, since overflow of a signed value would be undefined; "2147483648" comes
  // back as -2147483648.
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

void* MemCopy(void* dst, const void* src, uint32_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (n >= kWordsFrom) {
    // Takes at most 3 bytes, and n is at least 8 here, so n cannot wrap below zero.
    for (; reinterpret_cast<uintptr_t>(d) & 3; --n) *d++ = *s++;
    // Both on words: 64-byte blocks the CPU's widest way; else words read from any address.
    if ((reinterpret_cast<uintptr_t>(s) & 3) == 0 && n >= kBlock) {
      uint32_t blocks = n / kBlock;
      ArchCopyBlocks64(d, s, blocks);
      d += blocks * kBlock, s += blocks * kBlock, n -= blocks * kBlock;
    }
    for (; n >= 16; n -= 16, d += 16, s += 16) {
      // All four words are loaded before any is stored. MemMove relies on this when the
      // destination starts less than 16 bytes below the source, where a store could otherwise
      // overwrite words not yet read.
      Word a = reinterpret_cast<const LooseWord*>(s)[0], b = reinterpret_cast<const LooseWord*>(s)[1];
      Word c = reinterpret_cast<const LooseWord*>(s)[2], e = reinterpret_cast<const LooseWord*>(s)[3];
      reinterpret_cast<Word*>(d)[0] = a, reinterpret_cast<Word*>(d)[1] = b;
      reinterpret_cast<Word*>(d)[2] = c, reinterpret_cast<Word*>(d)[3] = e;
    }
    for (; n >= 4; n -= 4, d += 4, s += 4) *reinterpret_cast<Word*>(d) = *reinterpret_cast<const LooseWord*>(s);
  }
  for (; n > 0; --n) *d++ = *s++;
  return dst;
}

void* MemMove(void* dst, const void* src, uint32_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d == s || n == 0) return dst;
  // Forward copying is safe whenever the destination starts before the source or the two
  // do not meet; only a destination inside the source needs the backward walk.
  if (d < s || d >= s + n) return MemCopy(dst, src, n);
  // Backwards from the ends. A block or word is read whole before it is written, and the
  // destination lies above the source, so no step overwrites source bytes not yet read.
  d += n;
  s += n;
  if (n >= kWordsFrom) {
    // Aligns the end of the destination, as the walk runs downwards.
    for (; reinterpret_cast<uintptr_t>(d) & 3; --n) *--d = *--s;
    if ((reinterpret_cast<uintptr_t>(s) & 3) == 0)
      for (; n >= kBlock; n -= kBlock) {
        d -= kBlock, s -= kBlock;
        // One block per call keeps the blocks in descending order, whatever order the routine uses
        // within a longer run.
        ArchCopyBlocks64(d, s, 1);
      }
    for (; n >= 4; n -= 4) {
      d -= 4, s -= 4;
      *reinterpret_cast<Word*>(d) = *reinterpret_cast<const LooseWord*>(s);
    }
  }
  for (; n > 0; --n) *--d = *--s;
  return dst;
}

void* MemSet(void* dst, int value, uint32_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  unsigned char b = static_cast<unsigned char>(value);
  if (n >= kWordsFrom) {
    for (; reinterpret_cast<uintptr_t>(d) & 3; --n) *d++ = b;
    // Repeats the byte in all four positions: 0xAB becomes 0xABABABAB.
    Word w = b * 0x01010101u;
    uint32_t blocks = n / kBlock;
    // Called even when fewer than 64 bytes remain, so the fill routine must accept a count of 0.
    ArchFillBlocks64(d, w, blocks);
    d += blocks * kBlock, n -= blocks * kBlock;
    for (; n >= 4; n -= 4, d += 4) *reinterpret_cast<Word*>(d) = w;
  }
  for (; n > 0; --n) *d++ = b;
  return dst;
}

void MemZero(void* dst, uint32_t n) { MemSet(dst, 0, n); }
