// The loader's formatter against glibc's snprintf. Rows whose expected text is null must
// match glibc exactly; rows with a text pin one of the formatter's deliberate differences.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clib/format.h"

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"

namespace {

constexpr int kBuf = 512;

// Formats with StrVNPrintf into a buffer with a canary run behind the room it was given;
// checks the result against the stored length and that nothing was written past the end.
std::string Ours(const char* format, ...) {
  char buf[kBuf + 16];
  memset(buf, 0x5A, sizeof buf);
  va_list args;
  va_start(args, format);
  int32_t n = StrVNPrintf(buf, kBuf, format, args);
  va_end(args);
  for (int i = kBuf; i < kBuf + 16; ++i) EXPECT_EQ(buf[i], 0x5A) << "overrun by " << format;
  EXPECT_GE(n, 0);
  std::string out(buf, static_cast<size_t>(n >= 0 ? n : 0));
  EXPECT_EQ(buf[n >= 0 ? n : 0], 0) << "no NUL after " << format;
  return out;
}

std::string Glibc(const char* format, ...) {
  char buf[kBuf];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return std::string(buf, static_cast<size_t>(n));
}

template <typename T>
struct Row {
  const char* format;
  T value;
  const char* expected;  // null: as glibc
};

template <typename T, size_t N>
void RunRows(const Row<T> (&rows)[N]) {
  for (const Row<T>& r : rows) {
    std::string want = r.expected ? std::string(r.expected) : Glibc(r.format, r.value);
    EXPECT_EQ(Ours(r.format, r.value), want) << "format \"" << r.format << "\"";
  }
}

// A grid of flags, widths, precisions, conversions and values where the formatter's rules
// coincide with the C library's; the combinations it treats differently are left to the
// pinned tables below.
TEST(FormatGrid, IntegersMatchGlibc) {
  const char* flag_sets[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#", "+ ", "-0", "#-+ 0"};
  const char* widths[] = {"", "1", "5", "12"};
  const char* precisions[] = {"", ".0", ".1", ".3", ".10"};
  const char conversions[] = {'d', 'i', 'u', 'x', 'X', 'o'};
  const uint32_t values[] = {0, 1, 0xFFFFFFFFu, 42, 255, 0x80000000u, 0x7FFFFFFFu, 0xDEADBEEFu, 1000000};
  int compared = 0;
  for (const char* fl : flag_sets)
    for (const char* w : widths)
      for (const char* p : precisions)
        for (char c : conversions)
          for (uint32_t v : values) {
            bool alt = strchr(fl, '#') != nullptr;
            bool zero = strchr(fl, '0') != nullptr && strchr(fl, '-') == nullptr;
            if (*p && zero && *w) continue;                       // '0' also pads with a precision
            if (v == 0 && (alt || strcmp(p, ".0") == 0)) continue;  // 0x0, 00, and 0 at precision 0
            if (alt && c == 'o' && *p) continue;                  // "0" prefix before the precision zeros
            std::string fmt = std::string("%") + fl + w + p + c;
            ASSERT_EQ(Ours(fmt.c_str(), v), Glibc(fmt.c_str(), v)) << "format \"" << fmt << "\" value " << v;
            ++compared;
          }
  EXPECT_GT(compared, 10000);
}

TEST(FormatGrid, SixtyFourBitMatchesGlibc) {
  const char* formats[] = {"%lld", "%llu", "%llx", "%llX", "%llo", "%I64d", "%Ld", "%+lld", "%-22lld|", "%022lld",
                           "%.20llu", "%#llx", "% lld", "%lli", "%25.19llx"};
  const uint64_t values[] = {1, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 4294967296ull,
                             1234567890123456789ull, 0xFFFFFFFFull, 999999999999ull};
  for (const char* f : formats)
    for (uint64_t v : values) {
      std::string g = f[1] == 'I' || f[1] == 'L' ? Glibc("%lld", v) : Glibc(f, v);
      EXPECT_EQ(Ours(f, v), g) << f << " " << v;
    }
}

TEST(FormatGrid, StringsAndCharactersMatchGlibc) {
  const char* texts[] = {"", "a", "hello", "hello world, this is long", "tab\there"};
  const char* specs[] = {"%s", "%10s|", "%-10s|", "%.3s|", "%.0s|", "%8.2s|", "%-8.2s|", "%1s", "%.30s", "%05s", "%*s"};
  for (const char* t : texts)
    for (const char* s : specs) {
      if (strcmp(s, "%*s") == 0) {
        EXPECT_EQ(Ours(s, 7, t), Glibc(s, 7, t));
        EXPECT_EQ(Ours(s, -7, t), Glibc(s, -7, t)) << "negative width means '-'";
      } else {
        EXPECT_EQ(Ours(s, t), Glibc(s, t)) << s << " " << t;
      }
    }
  const int chars[] = {'a', 'Z', ' ', '%', 0x141};
  const char* cspecs[] = {"%c", "[%3c]", "[%-3c]", "[%03c]", "[%1c]", "%C"};
  for (int c : chars)
    for (const char* s : cspecs) {
      std::string g = strcmp(s, "%C") == 0 ? Glibc("%c", c) : Glibc(s, c);
      EXPECT_EQ(Ours(s, c), g) << s << " " << c;
    }
}

TEST(FormatPinned, IntegerDifferences) {
  const Row<int32_t> rows[] = {
      {"%5d|", 42, "   42|"},
      {"%-05d|", 42, "42   |"},
      {"%05d", -42, "-0042"},
      {"%08.3d|", 7, "00000007|"},   // glibc: "     007|"
      {"%+ d", 3, "+3"},
      {"%.0d", 0, "0"},              // glibc: ""
      {"%5.0d|", 0, "    0|"},
      {"%#x", 0, "0x0"},             // glibc: "0"
      {"%#X", 0, "0X0"},
      {"%#o", 0, "00"},              // glibc: "0"
      {"%#.3o", 8, "0010"},          // glibc: "010"
      {"%#6x", 0, "   0x0"},
      {"%#06x", 255, "0x00ff"},
      {"%hd", 70000, "70000"},       // 'h' does not truncate
      {"%hu", -1, "4294967295"},
      {"%hhd", 300, "%hd"},          // the second h is an unknown conversion
      {"%zd", 5, "%zd"},
      {"%q", 5, "%q"},
      {"%5q|", 5, "%q|"},            // flags and width dropped
      {"%-#08.3k", 5, "%k"},
      {"%Zd", -5, "-5"},
      {"%Zs", 5, "%Zs"},             // Z before anything else is the conversion
      {"%I32d", 5, "%I32d"},         // I without 64 is the conversion
      {"%b", 5, "101"},
      {"%#b", 5, "101"},
      {"%08b", 5, "00000101"},
      {"%b", 0, "0"},
      {"%ld", -7, "-7"},
      {"%wd", -7, "-7"},
      {"abc%", 1, "abc%"},           // a '%' at the end
      {"%5", 1, "%"},
      {"%%|%5%|%-5%", 1, "%|%|%"},
      {"%c", -1, ""},                // 0xFF is never written
      {"a\xff" "b", 0, "ab"},
      {"%3c|", 0xFF, "  |"},
  };
  RunRows(rows);
  // 'l' after any modifier means a 64-bit argument.
  EXPECT_EQ(Ours("%hld|%d", -7LL, 9), "-7|9");
  EXPECT_EQ(Ours("%llld|%d", -7LL, 9), "-7|9");
  EXPECT_EQ(Ours("%I64x|%d", 0x123456789ALL, 9), "123456789a|9");
  int32_t stored = 1234;
  int64_t wide = -1;
  EXPECT_EQ(Ours("ab%ncd%d", &stored, 5), "abcd5");
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(Ours("ab%lln", &wide), "ab");
  EXPECT_EQ(static_cast<uint64_t>(wide), 0xFFFFFFFF00000000ull);  // only 32 bits are stored
  EXPECT_EQ(Ours("%llu", 0xFFFFFFFFFFFFFFFFull), "18446744073709551615");
  EXPECT_EQ(Ours("%lld", static_cast<int64_t>(INT64_MIN)), "-9223372036854775808");
}

TEST(FormatPinned, StarArguments) {
  EXPECT_EQ(Ours("%*d|", 5, 42), "   42|");
  EXPECT_EQ(Ours("%*d|", -5, 42), "42   |");
  EXPECT_EQ(Ours("%.*d|", 4, 42), "0042|");
  EXPECT_EQ(Ours("%.*s|", -1, "abc"), "|");     // glibc: "abc|" (negative means none there)
  EXPECT_EQ(Ours("%.*d|", -1, 0), "0|");
  EXPECT_EQ(Ours("%*.*s|", 6, 2, "abc"), "    ab|");
  EXPECT_EQ(Ours("%0*d", 5, -3), "-0003");
}

TEST(FormatPinned, PointersAndTheFloatLetters) {
  const Row<uint32_t> rows[] = {
      {"%p", 0x12, "0x00000012"},
      {"%10p|", 0x12, "0x        12|"},
      {"%-10p|", 0x12, "0x12        |"},
      {"%010p", 0x12, "0x0000000012"},
      {"%#p", 0x12, "0x0x000012"},
      {"%p", 0xDEADBEEFu, "0xdeadbeef"},
      {"%p", 0, "0x00000000"},
      {"%e", 0x12, "0x00000012"},
      {"%E", 0xABCDu, "0x0000abcd"},
      {"%g", 0x12, "0x00000012"},
      {"%G", 0x12, "0x00000012"},
      {"%+p", 0x12, "0x00000012"},
      {"%.4p", 0x12, "0x00000012"},
      {"%3p", 0x12345, "0x12345"},
  };
  RunRows(rows);
  // 64-bit sizes do not widen %p: the next argument stays in place.
  EXPECT_EQ(Ours("%llp %d", 0x12u, 7), "0x00000012 7");
}

TEST(FormatPinned, Strings) {
  const uint16_t wide[] = {'w', 'i', 0x1DE, 'e', 0};
  const uint16_t wide_ff[] = {'a', 0xFF, 0x3FF, 'b', 0};
  EXPECT_EQ(Ours("%s", static_cast<const char*>(nullptr)), "<NULL>");
  EXPECT_EQ(Ours("%.3s", static_cast<const char*>(nullptr)), "<NU");
  EXPECT_EQ(Ours("%8s|", static_cast<const char*>(nullptr)), "  <NULL>|");
  EXPECT_EQ(Ours("%ls", static_cast<const uint16_t*>(nullptr)), "<NULL>");
  EXPECT_EQ(Ours("%S", static_cast<const uint16_t*>(nullptr)), "<NULL>");
  EXPECT_EQ(Ours("%ls", wide), "wi\xde" "e");  // the low byte of each unit
  EXPECT_EQ(Ours("%ws", wide), "wi\xde" "e");
  EXPECT_EQ(Ours("%S", wide), "wi\xde" "e");
  EXPECT_EQ(Ours("%-6.3S|", wide), "wi\xde   |");
  EXPECT_EQ(Ours("%hS", "narrow"), "narrow");
  EXPECT_EQ(Ours("%hs", "narrow"), "narrow");
  EXPECT_EQ(Ours("%s", "a\xff" "b"), "ab");
  EXPECT_EQ(Ours("%S", wide_ff), "ab");
  EXPECT_EQ(Ours("%05s", "ab"), "   ab");
  EXPECT_EQ(Ours("%lc", 0x141), "A");
}

TEST(FormatPinned, FixedPoint) {
  const Row<double> rows[] = {
      {"%f", 2.0, "2"},
      {"%f", 0.5, "0.5"},
      {"%f", 3.14159, "3.1415"},
      {"%f", 0.25, "0.2499"},
      {"%f", -3.75, "-3.7500"},
      {"%f", 0.0, "0"},
      {"%f", -0.0, "0"},
      {"%f", 1.5, "1.5"},
      {"%f", 100.125, "100.1249"},
      {"%f", 12345.6789, "12345.6789"},
      {"%10.3f|", 1.5, "1.5|"},      // width and precision ignored
      {"%+f", 1.5, "1.5"},
      {"%Lf", 1.5, "1.5"},           // always a double
      {"%f", 2147483647.0, "2147483647"},
      {"%f", 2147483647.5, "2147483647.5"},
      // Past 2^31 the integer part is printed in full.
      {"%f", 2147483648.0, "2147483648"},
      {"%f", 3e9, "3000000000"},
      {"%f", -4294967296.5, "-4294967296.5"},
      {"%f", 1e15 + 0.5, "1000000000000000.5"},
      {"%f", 18446744073709551616.0, "18446744073709551616"},
      {"%f", 1e20, "100000000000000000000"},
      {"%f", NAN, "nan"},
      {"%f", -NAN, "-nan"},
      {"%f", INFINITY, "inf"},
      {"%f", -INFINITY, "-inf"},
  };
  RunRows(rows);
  // Large integral values are exact, as glibc prints them.
  const double big[] = {1e30, 1.2345e200, DBL_MAX, -DBL_MAX, 9007199254740993.0 * 4096, 123456789012345678901234567890.0};
  for (double v : big) EXPECT_EQ(Ours("%f", v), Glibc("%.0f", v)) << v;
  // The argument after a double is read from the right place.
  EXPECT_EQ(Ours("%d %f %d", 1, 2.5, 3), "1 2.5 3");
  EXPECT_EQ(Ours("%f%f", 0.5, 0.75), "0.50.7500");
}

TEST(FormatPinned, FixedPointAgainstGlibcDigits) {
  // Random values: the integer part is glibc's truncated one and the fraction digits are
  // glibc's first four digits, or one less in the last place (the digits are truncated
  // after inexact subtractions), never more.
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int i = 0; i < 3000; ++i) {
    double v = (static_cast<int32_t>(next()) / 1024.0) * ((next() & 1) ? 1 : 1e-3);
    std::string ours = Ours("%f", v);
    double back = strtod(ours.c_str(), nullptr);
    double magnitude = fabs(v);
    ASSERT_LE(fabs(back), magnitude * (1 + 1e-15)) << v << " -> " << ours;
    ASSERT_LT(magnitude - fabs(back), 1.0001e-4 + magnitude * 1e-15) << v << " -> " << ours;
    std::string int_part = Glibc("%lld", static_cast<long long>(magnitude));
    std::string ours_int = ours.substr(ours[0] == '-' ? 1 : 0);
    ours_int = ours_int.substr(0, ours_int.find('.'));
    ASSERT_EQ(ours_int, int_part) << v;
    ASSERT_EQ(ours[0] == '-', v < 0) << v;
  }
}

TEST(FormatBounded, SizesAndResults) {
  struct {
    uint32_t size;
    const char* stored;
    int32_t result;
  } rows[] = {{5, "hell", 4}, {12, "hello world", 11}, {1, "", 0}, {11, "hello worl", 10}, {100, "hello world", 11}};
  for (const auto& r : rows) {
    char buf[128];
    memset(buf, 0x5A, sizeof buf);
    EXPECT_EQ(StrNPrintf(buf, r.size, "%s %s", "hello", "world"), r.result) << r.size;
    EXPECT_STREQ(buf, r.stored);
    EXPECT_EQ(buf[r.size], 0x5A) << "wrote past size " << r.size;
  }
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(StrNPrintf(buf, 0, "abc"), -1);
  EXPECT_EQ(buf[0], 'x');
  // Truncation inside every kind of field keeps the terminator in place.
  const char* formats[] = {"%20d", "%-20c|", "%.15u", "%#30x", "%f", "%p%p%p", "%c%c%c%c%c%c%c%c%c"};
  for (const char* f : formats)
    for (uint32_t size = 1; size < 24; ++size) {
      char b[40];
      memset(b, 0x5A, sizeof b);
      int32_t n = StrNPrintf(b, size, f, 77, 78, 79, 80, 81, 82, 83, 84, 85);
      ASSERT_GE(n, 0);
      ASSERT_LT(n, static_cast<int32_t>(size));
      ASSERT_EQ(b[n], 0) << f << " " << size;
      ASSERT_EQ(static_cast<int32_t>(strlen(b)), n);
      ASSERT_EQ(b[size], 0x5A);
    }
}

TEST(FormatBounded, UnboundedAndStreams) {
  char buf[64];
  EXPECT_EQ(StrPrintf(buf, "%s=%d", "x", 42), 4);
  EXPECT_STREQ(buf, "x=42");
  EXPECT_EQ(StrPrintf(buf, "a\xff" "b"), 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(ConsolePrintf("%d", 1), 1);

  CharStream s = CharStreamOfBuffer(buf, 6);
  FormatInteger(&s, static_cast<uint64_t>(-42), 10, 6, -1, kFormatSigned | kFormatZeroPad);
  EXPECT_EQ(s.count, 6);
  EXPECT_EQ(std::string(buf, 6), "-00042");
  s = CharStreamOfBuffer(buf, 10);
  FormatInteger(&s, 35, 36, 0, -1, kFormatUpper);
  FormatInteger(&s, 35, 37, 0, -1, 0);  // outside 2..36: nothing
  FormatInteger(&s, 35, 1, 0, -1, 0);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(buf[0], 'Z');
  s = CharStreamOfBuffer(buf, 3);
  for (int c : {int{'a'}, -1, int{'b'}, int{'c'}, int{'d'}}) CharStreamPut(c, &s);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

}  // namespace
