// 16-bit text and the Latin-1 code page: converter vectors with a canary past the end.

#include <gtest/gtest.h>

#include <string>

#include "wince_api.h"

using namespace wce;

namespace {

// Runs the narrow-to-wide, wide-to-narrow and counted copy functions over tables of rows, then
// checks a few plain wide string calls directly. Each table test fills a 16-unit buffer with a
// filler value, makes the call, compares the units the row expects, and requires the very next
// unit to be filler still. That last check catches a terminator written where none fits.
constexpr WCHAR kCanary = 0x7777;

struct WideRow {
  const char* name;
  std::string from;     // narrow input
  size_t n;             // destination size in units; SIZE_MAX: count only (no destination)
  // Leaves the terminator out even when one was stored: "abc" into 4 units stores 4 and returns 3.
  size_t result;
  std::u16string stored;  // units written, terminator included when there is one
};

class MbstowcsTest : public ::testing::TestWithParam<WideRow> {};

TEST_P(MbstowcsTest, StoresAndCounts) {
  const WideRow& row = GetParam();
  // A row may store at most 15 units, since the one behind them is checked too.
  WCHAR out[16];
  for (WCHAR& u : out) u = kCanary;
  // SIZE_MAX is only a marker in the table. The call then gets a null destination and returns the
  // length of the whole text, while out stays all canary.
  size_t r = row.n == SIZE_MAX ? mbstowcs(static_cast<WCHAR*>(nullptr), row.from.c_str(), 0) : mbstowcs(out, row.from.c_str(), row.n);
  EXPECT_EQ(r, row.result);
  for (size_t i = 0; i < row.stored.size(); ++i) EXPECT_EQ(out[i], row.stored[i]) << "unit " << i;
  EXPECT_EQ(out[row.stored.size()], kCanary) << "written past what fits";
}

// The explicit length 4 takes in the literal's own NUL, so that the terminator is compared as a
// stored unit. A plain u"abc" expects three units and the canary right behind them.
INSTANTIATE_TEST_SUITE_P(Rows, MbstowcsTest, ::testing::Values(
    WideRow{"exact_fit", "abc", 4, 3, std::u16string(u"abc", 4)},
    WideRow{"one_short", "abc", 3, 3, u"abc"},  // full: no terminator
    WideRow{"cut", "abcdef", 2, 2, u"ab"},
    WideRow{"count_only", "abcdef", SIZE_MAX, 6, u""},
    // Bytes above 0x7F are Latin-1 letters, not negative numbers.
    WideRow{"latin1_high", "\xE9\xFF", 3, 2, std::u16string(u"\u00E9\u00FF", 3)},
    WideRow{"empty", "", 1, 0, std::u16string(1, u'\0')}),
    [](const auto& info) { return std::string(info.param.name); });

struct NarrowRow {
  const char* name;
  std::u16string from;
  size_t n;
  size_t result;
  std::string stored;
};

class WcstombsTest : public ::testing::TestWithParam<NarrowRow> {};

TEST_P(WcstombsTest, StoresAndCounts) {
  const NarrowRow& row = GetParam();
  char out[16];
  for (char& c : out) c = '#';
  size_t r = row.n == SIZE_MAX ? wcstombs(static_cast<char*>(nullptr), row.from.c_str(), 0) : wcstombs(out, row.from.c_str(), row.n);
  EXPECT_EQ(r, row.result);
  // Built with a length, so a stored NUL takes part in the comparison instead of ending it.
  EXPECT_EQ(std::string(out, row.stored.size()), row.stored);
  EXPECT_EQ(out[row.stored.size()], '#') << "written past what fits";
}

INSTANTIATE_TEST_SUITE_P(Rows, WcstombsTest, ::testing::Values(
    NarrowRow{"exact_fit", u"abc", 4, 3, std::string("abc", 4)},
    NarrowRow{"one_short", u"abc", 3, 3, "abc"},
    NarrowRow{"count_only", u"abcd", SIZE_MAX, 4, ""},
    NarrowRow{"latin1_kept", u"\u00E9t\u00E9", 4, 3, std::string("\xE9t\xE9", 4)},
    // No byte exists beyond U+00FF: the code page gives '?'.
    NarrowRow{"beyond_latin1", u"\u20AC\u0100x", 4, 3, std::string("??x", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

struct CopyRow {
  const char* name;
  std::u16string from;
  // Room in units, the terminator included. With 3 the copy keeps "ab" and a NUL, where mbstowcs
  // with 3 fills all three units with letters.
  size_t cch;
  HRESULT result;
  std::u16string stored;  // with its terminator
};

class StringCchCopyTest : public ::testing::TestWithParam<CopyRow> {};

TEST_P(StringCchCopyTest, CopiesWithinTheCount) {
  const CopyRow& row = GetParam();
  WCHAR out[16];
  for (WCHAR& u : out) u = kCanary;
  EXPECT_EQ(StringCchCopyW(out, row.cch, row.from.c_str()), row.result);
  for (size_t i = 0; i < row.stored.size(); ++i) EXPECT_EQ(out[i], row.stored[i]) << "unit " << i;
  // For a count of 0 this looks at out[0]: not even a terminator may be written.
  EXPECT_EQ(out[row.stored.size()], kCanary);
}

INSTANTIATE_TEST_SUITE_P(Rows, StringCchCopyTest, ::testing::Values(
    CopyRow{"exact_fit", u"abc", 4, S_OK, std::u16string(u"abc", 4)},
    // One short: cut, still terminated, and said so.
    CopyRow{"one_short", u"abc", 3, STRSAFE_E_INSUFFICIENT_BUFFER, std::u16string(u"ab", 3)},
    CopyRow{"no_room", u"abc", 0, STRSAFE_E_INVALID_PARAMETER, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideStrings, LengthCopyAndOrder) {
  WCHAR buffer[8];
  EXPECT_EQ(wcslen(u"n7q"), 3u);
  EXPECT_EQ(wcscpy(buffer, u"ab\u00E9"), buffer);
  EXPECT_EQ(std::u16string(buffer), u"ab\u00E9");
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  EXPECT_GT(wcscmp(u"\u00E9", u"z"), 0);  // units compare unsigned
}

}  // namespace
