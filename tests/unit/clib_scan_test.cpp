// The loader's scanner against glibc's sscanf, and StrToDouble against strtod. Grid rows
// must store exactly what glibc stores (and return the same count, except that glibc's -1
// for input that ends first is 0 here); pinned rows are the scanner's deliberate differences.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clib/scan.h"
#include "clib/strings.h"
#include "memory/memory.h"
#include "thread_state_fixture.h"

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"

namespace {

// Three destination slots, prefilled with the same pattern for both scanners; every
// conversion of the tables writes at most 64 bytes.
struct Slots {
  unsigned char s[3][64];
  // The fill makes a store by only one scanner, or one of the wrong width, show up when the slots
  // are compared, while bytes neither touches stay equal.
  Slots() { memset(s, 0xA5, sizeof s); }
};

struct Result {
  int count;
  Slots slots;
};

// All three slots are passed whatever the format needs; a format with fewer conversions leaves the
// rest at their fill.
Result Ours(const char* text, const char* format) {
  Result r;
  r.count = StrScanf(text, format, r.slots.s[0], r.slots.s[1], r.slots.s[2]);
  return r;
}

Result Glibc(const char* text, const char* format) {
  Result r;
  r.count = sscanf(text, format, r.slots.s[0], r.slots.s[1], r.slots.s[2]);
  if (r.count == EOF) r.count = 0;  // never -1 here
  return r;
}

// Compares the count and then all 192 destination bytes, so a missing terminator or a store after
// a failed match is caught even when the counts agree.
void ExpectSameAsGlibc(const char* text, const char* format) {
  Result a = Ours(text, format);
  Result b = Glibc(text, format);
  EXPECT_EQ(a.count, b.count) << "text \"" << text << "\" format \"" << format << "\"";
  EXPECT_EQ(0, memcmp(&a.slots, &b.slots, sizeof a.slots)) << "text \"" << text << "\" format \"" << format << "\"";
}

// Tries each text with each format. No number here has more than eight digits, even read as
// hexadecimal, so the values fit 32 bits and the wrapping pinned in IntegerDifferences does not
// arise.
TEST(ScanGrid, IntegersMatchGlibc) {
  const char* texts[] = {"0",     "42",    "-42",  "+7",     "  123abc", "0x1f", "0X1F",    "017",   "089",
                         "ffz",   "FF",    "7fffffff", "21474836", "-2147483", "fffffffe", "",
                         "   ",   "abc",   "12 34", "1,2",  "-0",     "\t\n 99",  "0xz",  "00",      "1e5",
                         "65535 -1", "32768", "-32769", "0x", "x12", "%5", "deadBEEF 12"};
  // A %n stores the consumed length in the next slot, so those formats also compare where the two
  // scanners stopped.
  const char* formats[] = {"%d",   "%i",   "%u",    "%x",    "%X",    "%o",      "%3d",   "%3x",
                           "%4u",  "%hd",  "%hu",   "%5x",   "%*d %d", "%d %d",   "%d,%d", "%2d%d",
                           "%p",   "%d%n", "%x%n%d", "%*x%n", "%hx %hd", "%%%d", " %d", "%4i%i",
                           "%i%i", "%1$d", "%o%x"};
  for (const char* t : texts)
    for (const char* f : formats) ExpectSameAsGlibc(t, f);
}

TEST(ScanGrid, StringsSetsAndCharactersMatchGlibc) {
  const char* texts[] = {"hello world", "  lead", "a", "", "abc123def", "x]y-z", "tab\tsep", "]bracket",
                         "--ab", "AbC", "\xc3\xa9t\xc3\xa9", "1234567890abcdefghij"};
  // In a set, ']' is a member when it comes first or right after '^', and '-' is a member when it
  // comes first or last; "%[]a-z]", "%[^]]", "%[-a]" and "%[a-]" cover these places.
  const char* formats[] = {"%s",      "%3s",     "%s%s",    "%s %s",   "%c",       "%3c",     " %c",
                           "%c%c%c",  "%[a-z]",  "%[^0-9]%d", "%[]a-z]", "%[^]]",   "%[-a]",   "%[a-]",
                           "%[z-a]",  "%2[a-z]", "%*s%s",  "%*[a-z]%d", "%[^\t]%n", "%[A-Za-z]", "%s%n%c",
                           "%5[^ ]",  "%[\x80-\xff]", "%1s%1s%1s", "%[0-9a-f]", "%*c%c", "%[^a-c]"};
  for (const char* t : texts)
    for (const char* f : formats) ExpectSameAsGlibc(t, f);
}

TEST(ScanGrid, LiteralsAndWhitespace) {
  // White space in a format matches any run of it, even none, so "key=42" fits "key = %d" and
  // gives 1. A literal skips nothing: "key = 42" stops at its first blank under "key=%d" and gives
  // 0.
  const char* rows[][2] = {
      {"key=42", "key=%d"},       {"key = 42", "key = %d"},  {"key=42", "key = %d"},
      {"key:42", "key=%d"},       {"a,b", "%[^,],%s"},         {"  x", "x"},
      {"x", " x"},                {"(1,2)", "(%d,%d)"},       {"(1, 2)", "(%d,%d)"},
      {"5%", "%d%%"},             {"5 %", "%d%%"},            {"5%x", "%d%%x"},
      {"\v\f\r7", "%d"},          {"12", "%d "},              {"1 2 3", "%d%d%d"},
      {"1 2", "%d%d%d"},          {"abc", "%%"},              {"a", "%c%d"},
  };
  for (auto& r : rows) ExpectSameAsGlibc(r[0], r[1]);
}

TEST(ScanGrid, FloatsMatchGlibcValues) {
  // Floating fields: the same count and consumed length as glibc and the same value within
  // a few units in the last place (the conversion sums digit by digit, not rounded once).
  const char* texts[] = {"1.5",   "-2.25", "3",      ".5",     "5.",     "1e3",    "1.5e-3", "-7E+2",
                         "123.456", "0.1",  "1e-10",  "  42.0x", "9.75e", "1.5ex",  "2e+",    "+0.0",
                         "1234567.125", "6.02e23", "1e38", "0.000001"};
  // The width in %4f cuts "123.456" to "123.", so the value is 123 and the consumed length 4.
  const char* formats[] = {"%f%n", "%lf%n", "%e%n", "%g%n", "%E%n", "%G%n", "%4f%n", "%lf %n"};
  for (const char* t : texts)
    for (const char* f : formats) {
      SCOPED_TRACE(std::string("text \"") + t + "\" format \"" + f + "\"");
      Result a = Ours(t, f);
      Result b = Glibc(t, f);
      ASSERT_EQ(a.count, b.count);
      // Without a match the slots still hold the fill pattern, which is no value to compare.
      if (a.count == 0) continue;
      double va, vb;
      // Among these formats an 'l' right after the '%' marks a double of eight bytes; the others,
      // %4f included, store a float of four.
      if (f[1] == 'l') {
        memcpy(&va, a.slots.s[0], 8);
        memcpy(&vb, b.slots.s[0], 8);
      } else {
        float fa, fb;
        memcpy(&fa, a.slots.s[0], 4);
        memcpy(&fb, b.slots.s[0], 4);
        va = fa;
        vb = fb;
      }
      // The bound is one millionth of the expected value, 1.5e-6 for 1.5; the tiny constant keeps
      // it above zero when glibc's value is 0.
      EXPECT_NEAR(va, vb, fabs(vb) * 1e-6 + 1e-300);
      EXPECT_EQ(0, memcmp(a.slots.s[1], b.slots.s[1], 4)) << "consumed length";
    }
}

TEST(ScanPinned, SpecCases) {
  char word[16];
  int32_t a = 0, b = 0, n = -1;
  EXPECT_EQ(StrScanf("abc123", "%[^0-9]%d", word, &a), 2);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(a, 123);
  EXPECT_EQ(StrScanf("12345", "%3d%d", &a, &b), 2);
  EXPECT_EQ(a, 123);
  EXPECT_EQ(b, 45);
  EXPECT_EQ(StrScanf("", "%d", &a), 0);  // glibc: -1
  EXPECT_EQ(StrScanf("   ", "%d", &a), 0);
  // The blank in the format skips the blank after 5 before %n stores, so n is 2. %n itself is not
  // counted, which leaves the result at 1.
  EXPECT_EQ(StrScanf("5 6", "%d %n", &a, &n), 1);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(n, 2);
}

TEST(ScanPinned, IntegerDifferences) {
  int32_t v = 0;
  uint32_t u = 0;
  // Values are held unsigned to compare bit patterns. Only the low 32 bits survive: 123456789012
  // less 28 times 2^32 is 3197704724, and "1ffffffff" loses its leading 1.
  struct {
    const char* text;
    const char* format;
    int32_t count;
    uint32_t value;
  } rows[] = {
      {"4294967296", "%d", 1, 0},                 // wraps modulo 2^32 (glibc saturates)
      {"4294967297", "%u", 1, 1},
      {"8589934593", "%i", 1, 1},
      {"-4294967297", "%d", 1, 0xFFFFFFFFu},
      {"123456789012", "%d", 1, 3197704724u},
      {"1ffffffff", "%x", 1, 0xFFFFFFFFu},
      {"100000000f", "%x", 1, 0xF},
      {"-", "%d", 1, 0},                          // a lone sign is a field; glibc: no match
      {"+", "%u", 1, 0},
      {"-x", "%x", 1, 0},
      {"0X1f", "%i", 1, 31},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " " + r.format);
    // Reset to a value no row expects, so the zero stored for a lone sign cannot be confused with
    // no store at all.
    v = 77;
    EXPECT_EQ(StrScanf(r.text, r.format, &v), r.count);
    EXPECT_EQ(static_cast<uint32_t>(v), r.value);
  }
  // 64-bit sizes consume the field and store zero.
  int64_t wide = -1;
  // Starting from -1, all eight bytes must be cleared for the next check to hold.
  EXPECT_EQ(StrScanf("7", "%lld", &wide), 1);
  EXPECT_EQ(wide, 0);
  wide = -1;
  // The long field is consumed whole and counted, so the following %d starts at 9 and the result
  // is 2.
  EXPECT_EQ(StrScanf("123456789012345 9", "%Ld %d", &wide, &v), 2);
  EXPECT_EQ(wide, 0);
  EXPECT_EQ(v, 9);
  wide = -1;
  EXPECT_EQ(StrScanf("0x55", "%qx", &wide), 1);
  EXPECT_EQ(wide, 0);
  // 'h' stores 16 bits and leaves the rest alone.
  uint32_t both = 0xAAAAAAAAu;
  // 70000 less 65536 is 4464. The mask picks out the stored half on a little-endian target.
  EXPECT_EQ(StrScanf("70000", "%hu", reinterpret_cast<uint16_t*>(&both)), 1);
  EXPECT_EQ(both & 0xFFFF, 70000u & 0xFFFF);
  // 'l' is 32 bits here.
  u = 0;
  // u has only four bytes, so a store of eight would run past it.
  EXPECT_EQ(StrScanf("4294967295", "%lu", &u), 1);
  EXPECT_EQ(u, 4294967295u);
}

TEST(ScanPinned, FloatDifferences) {
  double d = 1;
  float f = 1;
  // The value is dropped but the sign survives as negative zero. Since -0.0 equals 0.0, the sign
  // bit needs its own check.
  EXPECT_EQ(StrScanf("-1.5", "%llf", &d), 1);
  EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(std::signbit(d));
  d = 1;
  EXPECT_EQ(StrScanf("2.5", "%Lf", &d), 1);
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(std::signbit(d));
  EXPECT_EQ(StrScanf(".", "%f", &f), 1);  // a lone '.' is 0; glibc: no match
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(StrScanf("inf", "%f", &f), 0);
  EXPECT_EQ(StrScanf("nan", "%lf", &d), 0);
  d = 5;
  int32_t n = 0;
  EXPECT_EQ(StrScanf("0x1p3", "%lf%n", &d, &n), 1);  // no hexadecimal floats: only the 0
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(n, 1);
  char rest[8];
  // The scanner takes the 'e' as part of the number even though no exponent digits follow, so %s
  // starts at "x". StrToDouble called directly leaves such an 'e' unread, as its "1e" row shows.
  EXPECT_EQ(StrScanf("1.5ex", "%lf%s", &d, rest), 2);
  EXPECT_EQ(d, 1.5);
  EXPECT_STREQ(rest, "x");
}

TEST(ScanPinned, ConversionsAndSizesThatEndTheScan) {
  int32_t a = 7, b = 7;
  char s[8];
  // The leading %d always succeeds, so a count of 1 means the scan ended at the second conversion.
  // Only "%lld" is accepted there and gives 2.
  struct {
    const char* format;
    int32_t count;
  } rows[] = {
      {"%d %hhd", 1}, {"%d %hld", 1}, {"%d %lld", 2}, {"%d %llld", 1}, {"%d %lLd", 1}, {"%d %Lld", 1},
      {"%d %hqd", 1}, {"%d %lad", 1}, {"%d %b", 1},   {"%d %zd", 1},   {"%d %jd", 1},  {"%d %F", 1},
      {"%d %", 1},    {"%d %[abc", 1},
  };
  for (const auto& r : rows) {
    // Eight bytes, so the one accepted size, ll, has room for its store.
    int64_t wide = 0;
    EXPECT_EQ(StrScanf("1 2", r.format, &a, &wide), r.count) << r.format;
  }
  // A null destination ends the scan, and the result counts the conversions stored before it. The
  // next three lines pin the same rule for %s, %c and sets.
  EXPECT_EQ(StrScanf("1 2", "%d %d", &a, static_cast<int32_t*>(nullptr)), 1);
  EXPECT_EQ(StrScanf("ab cd", "%s %s", s, static_cast<char*>(nullptr)), 1);
  EXPECT_EQ(StrScanf("ab", "%c%c", s, static_cast<char*>(nullptr)), 1);
  EXPECT_EQ(StrScanf("ab", "%[a]%[b]", s, static_cast<char*>(nullptr)), 1);
  // A suppressed conversion consumes its field but takes no argument and is not counted, so b
  // receives the 2.
  EXPECT_EQ(StrScanf("1 2", "%*d %d", &b), 1);
  EXPECT_EQ(b, 2);
  // Destinations are taken in argument order; if the positions were honoured, b would get 3 and a
  // would get 4.
  EXPECT_EQ(StrScanf("3 4", "%2$'d %1$d", &a, &b), 2);  // positions ignored, ' accepted
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(StrScanf("12345", "%0d", &a), 1);  // width 0 means none
  EXPECT_EQ(a, 12345);
}

TEST(ScanPinned, NumberBufferKeepsTheFirst255Characters) {
  std::string digits(300, '1');
  std::string text = digits + " 5";
  int32_t a = 0, b = 0, n = 0;
  // If the 45 digits past the buffer were left unread, the second %d would pick them up instead of
  // the 5.
  EXPECT_EQ(StrScanf(text.c_str(), "%d%n %d", &a, &n, &b), 2);
  EXPECT_EQ(n, 300);  // every digit consumed
  EXPECT_EQ(b, 5);
  uint32_t wrapped = 0;
  // Unsigned arithmetic wraps modulo 2^32 as the scanner does, giving the expected value for 255
  // ones.
  for (int i = 0; i < 255; ++i) wrapped = wrapped * 10 + 1;
  EXPECT_EQ(static_cast<uint32_t>(a), wrapped);
}

TEST(ScanPinned, WideConversionsDecodeUtf8) {
  uint32_t units[16];
  memset(units, 0xEE, sizeof units);
  // e-acute, euro sign, G clef, a five- and a six-byte form.
  EXPECT_EQ(StrScanf("a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\xf8\x88\x80\x80\x80\xfc\x84\x80\x80\x80\x80 z", "%S", units), 1);
  // Each lead byte gives the top bits and each continuation byte six more: c3 a9 is 3 * 64 + 0x29
  // = 0xE9. The field ends at the blank, and the final 0 is the terminator.
  const uint32_t want[] = {'a', 0xE9, 0x20AC, 0x1D11E, 0x200000, 0x4000000, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(units[i], want[i]) << i;
  EXPECT_EQ(units[7], 0xEEEEEEEEu);

  memset(units, 0xEE, sizeof units);
  // The width counts characters, not bytes: the two-byte e-acute and 'x' fill it, and 'y' stays
  // unread.
  EXPECT_EQ(StrScanf("\xc3\xa9xy", "%2C", units), 1);
  EXPECT_EQ(units[0], 0xE9u);
  EXPECT_EQ(units[1], uint32_t{'x'});
  EXPECT_EQ(units[2], 0xEEEEEEEEu);  // no terminator
  EXPECT_EQ(StrScanf("ab cd", "%ls", units), 1);
  EXPECT_EQ(units[0], uint32_t{'a'});
  EXPECT_EQ(units[2], 0u);
  EXPECT_EQ(StrScanf("q", "%lc", units), 1);
  EXPECT_EQ(units[0], uint32_t{'q'});

  const char* bad[] = {"\x80", "a\xc3(", "\xfe", "\xff", "\xe2\x82", "\xc3"};
  // A stray continuation byte, an invalid lead or a sequence cut short fails the whole conversion,
  // even after a good 'a'.
  for (const char* t : bad) EXPECT_EQ(StrScanf(t, "%S", units), 0) << "malformed " << t;
  EXPECT_EQ(StrScanf("\xe2\x82(", "%C", units), 0);
}

TEST(ScanPinned, AllocatingConversions) {
  // The 'a' conversions below return blocks that are released with LoaderHeapFree, so the loader
  // heap must be up before the first scan.
  ASSERT_EQ(LoaderHeapInit(), 0);
  char* text = nullptr;
  EXPECT_EQ(StrScanf("hello", "%as", &text), 1);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hello");
  LoaderHeapFree(text);

  // Long fields grow the block past its first 100 units.
  std::string lng(1000, 'q');
  char* big = nullptr;
  char* set = nullptr;
  // The destinations are pointers to pointers, and the caller owns both blocks. The set stops at
  // '!', leaving "abcab".
  EXPECT_EQ(StrScanf((lng + " abcab!").c_str(), "%as %a[abc]", &big, &set), 2);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(std::string(big), lng);
  EXPECT_STREQ(set, "abcab");
  LoaderHeapFree(big);
  LoaderHeapFree(set);

  std::string wide_text;
  for (int i = 0; i < 150; ++i) wide_text += "\xc3\xa9";
  uint32_t* units = nullptr;
  EXPECT_EQ(StrScanf(wide_text.c_str(), "%aS", &units), 1);
  ASSERT_NE(units, nullptr);
  for (int i = 0; i < 150; ++i) ASSERT_EQ(units[i], 0xE9u) << i;
  EXPECT_EQ(units[150], 0u);
  LoaderHeapFree(units);

  // A marker that is neither null nor a real block, so any store to the pointer shows.
  char* none = reinterpret_cast<char*>(0x1);
  EXPECT_EQ(StrScanf("   ", "%as", &none), 0);
  EXPECT_EQ(none, reinterpret_cast<char*>(0x1));  // nothing stored for an empty field
  EXPECT_EQ(StrScanf("abc", "%*as"), 0);
  LoaderHeapTerminate();
}

TEST(StrToDouble, Cases) {
  // Here end is the offset where parsing stopped. A lone sign or point is consumed, so "-." ends
  // at 2, while an 'e' without digits is not, so "1e" ends at 1. Overflow has two pinned results:
  // infinity for 1e400 but DBL_MAX for 1e1000.
  struct {
    const char* text;
    double value;
    int end;
  } rows[] = {
      {"  -2.5e2xyz", -250, 8},
      {"1e", 1, 1},
      {"1e+", 1, 1},
      {"inf", 0, 0},
      {"nan", 0, 0},
      {"0x10", 0, 1},
      {"-", 0, 1},
      {".", 0, 1},
      {"-.", 0, 2},
      {"", 0, 0},
      {"-0", 0, 2},
      {"1e1000", DBL_MAX, 6},
      {"-1e1000", -DBL_MAX, 7},
      {"1e-1000", 0, 7},
      {"0e1000", 0, 6},
      {"1e400", INFINITY, 5},
      {"5e-400", 0, 6},
      {"3.", 3, 2},
      {"12.5E+1", 125, 7},
  };
  for (const auto& r : rows) {
    char* end = nullptr;
    double v = StrToDouble(r.text, &end);
    // This comparison cannot tell -0.0 from 0.0, hence the separate sign checks after the loop.
    EXPECT_EQ(v, r.value) << r.text;
    EXPECT_EQ(end - r.text, r.end) << r.text;
  }
  EXPECT_FALSE(std::signbit(StrToDouble("-0", nullptr)));  // the sign only applies to non-zero
  EXPECT_FALSE(std::signbit(StrToDouble("-0.0e5", nullptr)));
  // Fraction digits past the 59th are consumed and ignored.
  std::string longfrac = "0." + std::string(80, '3') + "x";
  char* end = nullptr;
  EXPECT_NEAR(StrToDouble(longfrac.c_str(), &end), 1.0 / 3, 1e-15);
  EXPECT_EQ(*end, 'x');
}

TEST(StrToDouble, AgreesWithStrtodWithinRounding) {
  uint32_t state = 7;
  // A fixed seed makes a build repeat the same sequence, so a failing text can be reproduced.
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int i = 0; i < 5000; ++i) {
    char text[64];
    // The cast comes before the subtraction because next() is unsigned; exponents run from -40 to
    // 39, far from a double's limits.
    int exp10 = static_cast<int>(next() % 80) - 40;
    snprintf(text, sizeof text, "%s%u.%05ue%d", (next() & 1) ? "-" : "", next() % 100000, next() % 100000, exp10);
    char* ours_end = nullptr;
    char* glibc_end = nullptr;
    double ours = StrToDouble(text, &ours_end);
    double want = strtod(text, &glibc_end);
    ASSERT_EQ(ours_end, glibc_end) << text;
    // The end pointers must agree exactly, but the value gets a relative slack of 1e-13 for
    // rounding in the digit-by-digit sum.
    ASSERT_NEAR(ours, want, fabs(want) * 1e-13) << text;
  }
}

}  // namespace
