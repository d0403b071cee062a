// The loader's string and memory routines, checked against glibc where they agree and
// against pinned values where they deliberately differ (signed bytes, wrapping numbers, ...).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/strings.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ClibCompare, PinnedResults) {
  struct Row {
    const char* a;
    const char* b;
    int32_t cmp;    // StrCompare
    int32_t icmp;   // StrICompare
  } rows[] = {
      {"abc", "abc", 0, 0},
      {"abc", "ab", 'c', 'C'},
      {"ab", "abc", -'c', -'C'},
      {"abc", "abd", -1, -1},
      {"", "", 0, 0},
      {"\xff", "\x01", -2, -2},   // 0xFF is -1
      {"\x80", "a", -128 - 'a', -128 - 'A'},
      {"_", "a", '_' - 'a', '_' - 'A'},  // folding to upper puts '_' after the letters
      {"Hello", "hELLO", 'H' - 'h', 0},
      {"[", "a", '[' - 'a', '[' - 'A'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " / " + r.b);
    EXPECT_EQ(StrCompare(r.a, r.b), r.cmp);
    EXPECT_EQ(StrICompare(r.a, r.b), r.icmp);
    uint32_t n = static_cast<uint32_t>(std::max(strlen(r.a), strlen(r.b)) + 1);
    EXPECT_EQ(StrNCompare(r.a, r.b, n), r.cmp);
    EXPECT_EQ(StrNICompare(r.a, r.b, n), r.icmp);
    EXPECT_EQ(MemCompare(r.a, r.b, std::min(strlen(r.a), strlen(r.b)) + 1), r.cmp);
  }
  EXPECT_EQ(StrICompare("_", "a"), 30);
  EXPECT_LT(StrCompare("\xff", "\x01"), 0);
  EXPECT_EQ(MemCompare("\xff", "\x01", 1), -2);
}

TEST(ClibCompare, LimitsOfTheCountedForms) {
  EXPECT_EQ(StrNCompare("abc", "abc", 10), 0);
  EXPECT_EQ(StrNCompare("abc", "abd", 3), -1);
  EXPECT_EQ(StrNCompare("abc", "abd", 2), 0);
  EXPECT_EQ(StrNCompare("abc", "xyz", 0), 0);
  EXPECT_EQ(StrNICompare("ABx", "abY", 2), 0);
  EXPECT_EQ(StrNICompare("ABx", "abY", 3), 'X' - 'Y');
  EXPECT_EQ(MemCompare("ab\0c", "ab\0d", 4), 'c' - 'd');  // NULs do not stop memory compares
}

TEST(ClibCompare, SignAgreesWithGlibcOnAsciiText) {
  // Random printable strings: for ASCII the signed/unsigned question does not arise, and
  // the upper-case folding only matters for the six characters between 'Z' and 'a'.
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int i = 0; i < 2000; ++i) {
    char a[8], b[8];
    int la = next() >> 29, lb = next() >> 29;
    for (int k = 0; k < la; ++k) a[k] = static_cast<char>('A' + (next() >> 16) % 4 + ((next() >> 20) & 32));
    for (int k = 0; k < lb; ++k) b[k] = static_cast<char>('A' + (next() >> 16) % 4 + ((next() >> 20) & 32));
    a[la] = b[lb] = 0;
    uint32_t n = next() >> 29;
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_EQ(Sign(StrCompare(a, b)), Sign(strcmp(a, b)));
    EXPECT_EQ(Sign(StrNCompare(a, b, n)), Sign(strncmp(a, b, n)));
    EXPECT_EQ(Sign(StrICompare(a, b)), Sign(strcasecmp(a, b)));
    EXPECT_EQ(Sign(StrNICompare(a, b, n)), Sign(strncasecmp(a, b, n)));
  }
}

TEST(ClibCase, AsciiLettersOnly) {
  for (int c = -300; c < 300; ++c) {
    int up = (c >= 'a' && c <= 'z') ? c - 32 : c;
    int low = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    ASSERT_EQ(CharToUpper(c), up) << c;
    ASSERT_EQ(CharToLower(c), low) << c;
  }
  EXPECT_EQ(CharToUpper('{'), '{');
  EXPECT_EQ(CharToLower('['), '[');
}

TEST(ClibSearch, FindAndSpans) {
  const char* hello = "hello";
  EXPECT_EQ(StrFind("", ""), nullptr);  // glibc gives the haystack here
  EXPECT_EQ(StrFind("", "a"), nullptr);
  EXPECT_EQ(StrFind(hello, ""), hello);
  EXPECT_EQ(StrFind(hello, "llo"), hello + 2);
  EXPECT_EQ(StrFind(hello, "lloo"), nullptr);
  EXPECT_STREQ(StrFind("aaab", "aab"), "aab");
  const char* texts[] = {"abcabcabd", "mississippi", "aaaaab", "x", "\xff\x80\xff"};
  const char* needles[] = {"abd", "issip", "ab", "x", "\x80\xff", "zz", "ppi", "b"};
  for (const char* t : texts)
    for (const char* n : needles) EXPECT_EQ(StrFind(t, n), strstr(t, n)) << t << " / " << n;

  EXPECT_EQ(StrCSpan("abc", "xyz"), 3u);
  EXPECT_EQ(StrCSpan("abcdef", "dx"), 3u);
  EXPECT_EQ(StrCSpan("abc", ""), 3u);
  EXPECT_EQ(StrSpan("aabbc", "ab"), 4u);
  EXPECT_EQ(StrSpan("aabbc", ""), 0u);
  EXPECT_EQ(StrSpan("\xff\xfe!", "\xfe\xff"), 2u);
  EXPECT_EQ(StrCSpan("ab\xc3x", "\xc3"), 2u);
}

TEST(ClibSearch, CharSearchUsesSignedBytes) {
  const char* s = "a\xff" "b\xff" "c";
  EXPECT_EQ(StrFindChar(s, -1), s + 1);
  EXPECT_EQ(StrFindChar(s, 255), nullptr);
  EXPECT_EQ(StrFindLastChar(s, -1), s + 3);
  EXPECT_EQ(StrFindLastChar(s, 255), nullptr);
  EXPECT_EQ(StrFindChar(s, 0), nullptr);  // glibc gives the terminator
  EXPECT_EQ(StrFindLastChar(s, 0), nullptr);
  EXPECT_EQ(StrFindChar(s, 'c'), s + 4);
  EXPECT_EQ(StrFindChar(s, 'z'), nullptr);
  EXPECT_EQ(StrFindLastChar("abcabc", 'b'), strrchr("abcabc", 'b'));
}

TEST(ClibCopy, CopiesAndCats) {
  char buf[32];
  EXPECT_EQ(StrCopy(buf, "abc"), buf);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(StrCat(buf, "de"), buf);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(StrNCat(buf, "xyz", 2), buf);
  EXPECT_STREQ(buf, "abcdexy");
  StrNCat(buf, "q", 5);
  EXPECT_STREQ(buf, "abcdexyq");

  memset(buf, 'Z', sizeof buf);
  StrNCopy(buf, "ab", 5);
  EXPECT_EQ(0, memcmp(buf, "ab\0\0\0Z", 6));
  memset(buf, 'Z', sizeof buf);
  StrNCopy(buf, "abcdef", 3);
  EXPECT_EQ(0, memcmp(buf, "abcZ", 4));  // no NUL when the source fills n

  EXPECT_EQ(StrLen(""), 0u);
  EXPECT_EQ(StrLen("a\xff" "b"), 3u);
  EXPECT_EQ(StrNLen("abcdef", 3), 3u);
  EXPECT_EQ(StrNLen("ab", 3), 2u);
  const uint16_t wide[] = {0x41, 0xFFFF, 0x100, 0};
  EXPECT_EQ(Str16Len(wide), 3u);
}

TEST(ClibCopy, BoundedCopyAndCat) {
  char buf[16];
  memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(StrLCopy(buf, "abcdef", 3), 6u);
  EXPECT_STREQ(buf, "ab");
  memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(StrLCopy(buf, "abcdef", 0), 6u);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(StrLCopy(buf, "abc", 16), 3u);
  EXPECT_STREQ(buf, "abc");

  memset(buf, 'Z', sizeof buf);
  strcpy(buf, "xy");
  EXPECT_EQ(StrLCat(buf, "abcdef", 8), 8u);
  EXPECT_STREQ(buf, "xyabcde");
  EXPECT_EQ(buf[8], 'Z');
  strcpy(buf, "xy");
  EXPECT_EQ(StrLCat(buf, "abcdef", 1), 8u);  // the standard would give 1 + 6
  EXPECT_STREQ(buf, "xy");
  EXPECT_EQ(StrLCat(buf, "abcdef", 0), 8u);
  EXPECT_STREQ(buf, "xy");
  EXPECT_EQ(StrLCat(buf, "ab", 3), 4u);  // exactly full: nothing appended
  EXPECT_STREQ(buf, "xy");
  EXPECT_EQ(StrLCat(buf, "ab", 16), 4u);
  EXPECT_STREQ(buf, "xyab");
}

TEST(ClibMemory, CopyMoveAndFillAtEveryAlignment) {
  // Every source and destination offset and length up to 40 bytes, with canaries around
  // the destination, against a byte-by-byte reference.
  std::vector<unsigned char> src(96), ref(96), out(96);
  for (int i = 0; i < 96; ++i) src[i] = static_cast<unsigned char>(i * 37 + 11);
  for (int so = 0; so < 8; ++so)
    for (int dof = 0; dof < 8; ++dof)
      for (uint32_t n = 0; n <= 40; ++n) {
        for (int i = 0; i < 96; ++i) ref[i] = out[i] = 0xA5;
        for (uint32_t i = 0; i < n; ++i) ref[8 + dof + i] = src[so + i];
        ASSERT_EQ(MemCopy(&out[8 + dof], &src[so], n), &out[8 + dof]);
        ASSERT_EQ(out, ref) << "copy so=" << so << " do=" << dof << " n=" << n;

        for (int i = 0; i < 96; ++i) ref[i] = out[i] = src[i];
        memmove(&ref[20 + dof], &ref[20 + so], n);
        ASSERT_EQ(MemMove(&out[20 + dof], &out[20 + so], n), &out[20 + dof]);
        ASSERT_EQ(out, ref) << "move so=" << so << " do=" << dof << " n=" << n;
        // Long overlapping moves both ways.
        memmove(&ref[dof], &ref[so + 30], n);
        MemMove(&out[dof], &out[so + 30], n);
        ASSERT_EQ(out, ref);
        memmove(&ref[so + 30], &ref[dof], n);
        MemMove(&out[so + 30], &out[dof], n);
        ASSERT_EQ(out, ref);

        for (int i = 0; i < 96; ++i) ref[i] = out[i] = 0xA5;
        for (uint32_t i = 0; i < n; ++i) ref[dof + i] = 0x3C;
        ASSERT_EQ(MemSet(&out[dof], 0x13C, n), &out[dof]);  // only the low byte is used
        ASSERT_EQ(out, ref);
        for (uint32_t i = 0; i < n; ++i) ref[so + i] = 0;
        MemZero(&out[so], n);
        ASSERT_EQ(out, ref);
      }
}

// Long copies, moves and fills go in 64-byte blocks and words once the destination is on a
// word: lengths around the block and word steps at every alignment of both ends, canary
// bytes around the destination, and moves overlapping by every distance up to past a block
// in both directions, against byte-by-byte references.
TEST(ClibMemory, BlockPathsAtEveryAlignmentAndOverlap) {
  const uint32_t kLengths[] = {63, 64, 65, 67, 127, 128, 131, 192, 255, 300};
  constexpr int kSize = 512, kCanary = 16;
  std::vector<unsigned char> src(kSize), ref(kSize), out(kSize);
  for (int i = 0; i < kSize; ++i) src[i] = static_cast<unsigned char>(i * 73 + (i >> 8) + 5);
  for (uint32_t n : kLengths)
    for (int so = 0; so < 8; ++so)
      for (int dof = 0; dof < 8; ++dof) {
        std::fill(ref.begin(), ref.end(), 0xA5);
        std::fill(out.begin(), out.end(), 0xA5);
        for (uint32_t i = 0; i < n; ++i) ref[kCanary + dof + i] = src[so + i];
        ASSERT_EQ(MemCopy(&out[kCanary + dof], &src[so], n), &out[kCanary + dof]);
        ASSERT_EQ(out, ref) << "copy so=" << so << " do=" << dof << " n=" << n;

        std::fill(ref.begin(), ref.end(), 0xA5);
        std::fill(out.begin(), out.end(), 0xA5);
        for (uint32_t i = 0; i < n; ++i) ref[kCanary + dof + i] = 0xC3;
        ASSERT_EQ(MemSet(&out[kCanary + dof], 0x7C3, n), &out[kCanary + dof]);
        ASSERT_EQ(out, ref) << "fill do=" << dof << " n=" << n;
      }
  // Overlapping moves: the destination at every distance below and above the source.
  for (uint32_t n : kLengths)
    for (int so = 0; so < 4; ++so)
      for (int distance = 1; distance <= 70; ++distance)
        for (int direction : {-1, 1}) {
          int from = 100 + so, to = from + direction * distance;
          for (int i = 0; i < kSize; ++i) ref[i] = out[i] = src[i];
          std::vector<unsigned char> moved(ref.begin() + from, ref.begin() + from + n);
          std::copy(moved.begin(), moved.end(), ref.begin() + to);
          ASSERT_EQ(MemMove(&out[to], &out[from], n), &out[to]);
          ASSERT_EQ(out, ref) << "move n=" << n << " from " << from << " to " << to;
        }
}

// Number conversions: rows that match glibc are checked against strtol/strtoul/atoi as well;
// rows marked `pinned` are the deliberate differences (wrapping, prefix and end rules).
struct NumberRow {
  const char* text;
  int base;
  uint32_t value;
  int end;  // offset of the end pointer
  bool pinned;
};

TEST(ClibNumbers, StrToULTable) {
  const NumberRow rows[] = {
      {"0", 10, 0, 1, false},
      {"123", 10, 123, 3, false},
      {"  \t\n+42z", 10, 42, 7, false},
      {"-1", 10, 0xFFFFFFFFu, 2, false},
      {"4294967295", 10, 4294967295u, 10, false},
      {"ff", 16, 255, 2, false},
      {"FfG", 16, 255, 2, false},
      {"0x1f", 0, 31, 4, false},
      {"017", 0, 15, 3, false},
      {"019", 0, 1, 2, false},
      {"19", 0, 19, 2, false},
      {"777", 8, 511, 3, false},
      {"1012", 2, 5, 3, false},
      {"-0x10", 0, 0xFFFFFFF0u, 5, false},
      {"0x1f", 16, 0, 1, true},             // no prefix skipping with base 16
      {"0X1f", 0, 0, 1, true},              // upper-case X is no prefix
      {"4294967296", 10, 0, 10, true},      // wraps instead of saturating
      {"99999999999", 10, 1215752191u, 11, true},
      {"z", 36, 0, 0, true},                // only hexadecimal letters
      {"12g", 20, 22, 2, true},             // g is no digit for StrToUL
      {" ", 10, 0, 1, true},                // end after the skipped whitespace
      {" -", 10, 0, 2, true},               // ... and sign
      {"", 10, 0, 0, false},
      {"0x", 0, 0, 0, true},                // prefix without digits
  };
  for (const NumberRow& r : rows) {
    SCOPED_TRACE(std::string("'") + r.text + "' base " + std::to_string(r.base));
    char* end = nullptr;
    EXPECT_EQ(StrToUL(r.text, &end, r.base), r.value);
    EXPECT_EQ(end - r.text, r.end);
    EXPECT_EQ(StrToUL(r.text, nullptr, r.base), r.value);
    if (!r.pinned) {
      char* gend = nullptr;
      errno = 0;
      unsigned long g = strtoul(r.text, &gend, r.base);
      EXPECT_EQ(static_cast<uint32_t>(g), r.value);
      EXPECT_EQ(gend - r.text, r.end);
    }
  }
}

TEST(ClibNumbers, StrToLTable) {
  const NumberRow rows[] = {
      {"-2147483648", 10, 0x80000000u, 11, false},
      {"2147483647", 10, 2147483647u, 10, false},
      {"  -17xyz", 10, static_cast<uint32_t>(-17), 5, false},
      {"0x1f", 16, 31, 4, false},               // StrToL skips the prefix with base 16
      {"0x1f", 0, 31, 4, false},
      {"z", 36, 35, 1, false},
      {"Zz", 36, 35 * 36 + 35, 2, false},
      {"12g", 20, 456, 3, false},
      {"-0777", 0, static_cast<uint32_t>(-511), 5, false},
      {"2147483648", 10, 0x80000000u, 10, true},    // wraps to -2^31
      {"4294967297", 10, 1, 10, true},
      {"-4294967297", 10, 0xFFFFFFFFu, 11, true},
      {" ", 10, 0, 1, true},
      {"0xg", 16, 0, 0, true},                   // prefix skipped, no digits
      {"0X1f", 16, 0, 1, true},
      {"11", 1, 0, 0, true},                      // any base is used: no digit below 1
      {"1:", 40, 1, 1, true},                     // ':' is no digit, whatever the base
      {"a", 40, 10, 1, true},
  };
  for (const NumberRow& r : rows) {
    SCOPED_TRACE(std::string("'") + r.text + "' base " + std::to_string(r.base));
    char* end = nullptr;
    EXPECT_EQ(static_cast<uint32_t>(StrToL(r.text, &end, r.base)), r.value);
    EXPECT_EQ(end - r.text, r.end);
    if (!r.pinned) {
      char* gend = nullptr;
      long g = strtol(r.text, &gend, r.base);
      EXPECT_EQ(static_cast<uint32_t>(g), r.value);
      EXPECT_EQ(gend - r.text, r.end);
    }
  }
  EXPECT_EQ(StrToL("2147483648", nullptr, 10), INT32_MIN);
}

TEST(ClibNumbers, RandomTextsAgreeWithGlibcInRange) {
  // Whitespace, sign, digits of the base, trailing junk; values below 2^31 and no prefixes,
  // where the wrapping and prefix rules do not come into play.
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const char* junk[] = {"", " ", "!", "-", "\xff", "+1", "."};  // never a digit
  uint32_t state = 2024;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int i = 0; i < 20000; ++i) {
    static const int bases[] = {2, 8, 10, 16, 36, 0};
    static const int max_digits[] = {30, 10, 9, 7, 5, 9};  // below 2^31
    int pick = static_cast<int>((next() >> 16) % 6);
    int base = bases[pick];
    int digit_base = base == 0 ? 10 : base;
    std::string text(static_cast<size_t>((next() >> 16) % 3), ' ');
    if ((next() >> 16) % 4 == 0) text += (next() & 0x10000) ? '-' : '+';
    int count = 1 + static_cast<int>((next() >> 16) % max_digits[pick]);
    for (int k = 0; k < count; ++k) {
      int d = static_cast<int>((next() >> 16) % digit_base);
      if (k == 0 && d == 0) d = 1;  // no leading 0 (octal / prefix rules)
      char c = digits[d];
      if (d >= 10 && (next() & 0x10000)) c = static_cast<char>(c - 32);
      text += c;
    }
    text += junk[(next() >> 16) % 7];
    SCOPED_TRACE("'" + text + "' base " + std::to_string(base));
    char* ours_end = nullptr;
    char* glibc_end = nullptr;
    int32_t ours = StrToL(text.c_str(), &ours_end, base);
    long glibc = strtol(text.c_str(), &glibc_end, base);
    ASSERT_EQ(ours, static_cast<int32_t>(glibc));
    ASSERT_EQ(ours_end, glibc_end);
    if (base <= 16) {
      uint32_t uours = StrToUL(text.c_str(), &ours_end, base);
      unsigned long uglibc = strtoul(text.c_str(), &glibc_end, base);
      ASSERT_EQ(uours, static_cast<uint32_t>(uglibc));
      ASSERT_EQ(ours_end, glibc_end);
    }
  }
}

TEST(ClibNumbers, StrToInt) {
  const char* same[] = {"0", "42", "  -7x", "+13", "\t\v\f\r 99", "", "x1", "2147483647", "-2147483648"};
  for (const char* t : same) EXPECT_EQ(StrToInt(t), atoi(t)) << t;
  EXPECT_EQ(StrToInt("4294967298"), 2);  // wraps modulo 2^32
  EXPECT_EQ(StrToInt("-4294967298"), -2);
}

}  // namespace
