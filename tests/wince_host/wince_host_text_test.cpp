// The UTF-8 / UTF-16 converters ({source, length, expected output, result} rows with a canary
// past the destination) and debug output through them.

#include <gtest/gtest.h>

#include <string>

#include "host/host_debug.h"
#include "host_fixture.h"
#include "wince_api.h"
#include "wince_control.h"
#include "program/wince_text.h"

using namespace wce;

namespace {

constexpr WCHAR kCanary16 = 0x7E7E;
constexpr char kCanary8 = 0x7E;

struct ToUtf8Row {
  std::u16string source;
  int length;  // -1: with the terminator
  int size;    // destination bytes
  std::string stored;
  int result;
};

const ToUtf8Row kToUtf8[] = {
    {u"abc", -1, 16, std::string("abc\0", 4), 4},
    {u"\u00e9", 1, 16, "\xC3\xA9", 2},
    {u"\u20ac", 1, 16, "\xE2\x82\xAC", 3},
    {u"\x7F\x80\u07FF\u0800", 4, 16, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80", 8},
    {u"\U0001F600", 2, 16, "\xED\xA0\xBD\xED\xB8\x80", 6},  // each half on its own
    {u"a\u00e9", 2, 3, "a\xC3\xA9", 3},                   // exactly the size
    {u"a\u00e9", 2, 2, "a", -1},                          // one short: what fit stays
    {u"\u20ac", 1, 2, "", -1},
    {u"ab", 2, 0, "", -1},
};

TEST(Utf16ToUtf8Test, Rows) {
  for (const ToUtf8Row& row : kToUtf8) {
    SCOPED_TRACE(row.stored);
    char out[20];
    std::fill(std::begin(out), std::end(out), kCanary8);
    EXPECT_EQ(Utf16ToUtf8(row.source.c_str(), row.length, out, row.size), row.result);
    EXPECT_EQ(std::string(out, row.stored.size()), row.stored);
    EXPECT_EQ(out[row.stored.size()], kCanary8) << "nothing stored past what fit";
    // Counting gives the full length whatever the size.
    int full = row.result >= 0 ? row.result : Utf16ToUtf8(row.source.c_str(), row.length, out, 20);
    EXPECT_EQ(Utf16ToUtf8(row.source.c_str(), row.length, nullptr, 0), full);
  }
}

struct ToUtf16Row {
  std::string source;
  int length;  // -1: with the terminator
  int size;    // destination units
  std::u16string stored;  // every unit written, counted or not
  int result;
};

const ToUtf16Row kToUtf16[] = {
    {"abc", -1, 8, std::u16string(u"abc\0", 4), 4},
    {"\xC3\xA9", 2, 8, u"\u00e9", 1},
    {"\xE2\x82\xAC", 3, 8, u"\u20ac", 1},
    {"\xF0\x9F\x98\x80", 4, 8, u"\uFFFD", 1},         // beyond 16 bits: one replacement
    {"\xC0\xAF", 2, 8, u"\uFFFD", 1},                 // overlong: both bytes go
    {"\xC1\xBF" "a", 3, 8, u"\uFFFDa", 2},
    {"\x80", 1, 8, u"\uFFFD", 1},                     // a continuation without its lead
    {"\xFE\xFF", 2, 8, u"\uFFFD\uFFFD", 2},
    {"\xC3" "A", 2, 8, u"\uFFFDA", 2},                // no continuation: only the lead goes
    {"\xE2" "AB", 3, 8, u"\uFFFDAB", 3},
    {"\xE2\x82" "A", 3, 8, u"\uFFFDA", 2},            // the third is none: two go
    {"\xE0\x9F\xBF", 3, 8, u"\uFFFD", 1},             // overlong three-byte form
    {"\xE0\xA0\x80", 3, 8, u"\u0800", 1},
    {"\xED\xA0\xBD", 3, 8, u"\xD83D", 1},             // a surrogate half passes
    {"\xF0\x9F" "A", 3, 8, u"\uFFFDA", 2},            // the lead and its continuations
    {"\xF8\x88\x80\x80\x80" "b", 6, 8, u"\uFFFDb", 2},
    {"\xFC\x84\x80\x80\x80\x80" "b", 7, 8, u"\uFFFDb", 2},
    {"\xF0\x80\x80\x80\x80" "b", 6, 8, u"\uFFFD\uFFFDb", 3},  // at most three continuations
    // Cut off by the end: a replacement behind the units, not counted.
    {"a\xC3", 2, 8, u"a\uFFFD", 1},
    {"a\xE2\x82", 3, 8, u"a\uFFFD", -1},              // a byte of it is left behind
    {"abc", -1, 4, std::u16string(u"abc\0", 4), 4},   // exactly the size
    {"abc", -1, 3, u"abc", -1},                       // one short
    {"a", 1, 0, u"", -1},
};

TEST(Utf8ToUtf16Test, Rows) {
  for (const ToUtf16Row& row : kToUtf16) {
    SCOPED_TRACE(testing::PrintToString(row.source));
    WCHAR out[12];
    std::fill(std::begin(out), std::end(out), kCanary16);
    EXPECT_EQ(Utf8ToUtf16(row.source.c_str(), row.length, out, row.size), row.result);
    EXPECT_EQ(std::u16string(out, row.stored.size()), row.stored);
    EXPECT_EQ(out[row.stored.size()], kCanary16) << "nothing stored past it";
  }
}

TEST(Utf8ToUtf16Test, CountingStoresNothing) {
  // Counting a cut-off sequence would store its replacement behind the units: into nothing.
  EXPECT_EQ(Utf8ToUtf16("a\xC3", 2, nullptr, 0), 1);
  EXPECT_EQ(Utf8ToUtf16("ab\xE2\x82", 4, nullptr, 0), -1);
  EXPECT_EQ(Utf8ToUtf16("abc", -1, nullptr, 0), 4);
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82\xAC\xC3\xA9", 5, nullptr, 0), 2) << "no size check when counting";
}

class DebugPrintTest : public WinceHostTest {};

TEST_F(DebugPrintTest, GoesToTheDebuggerAsUtf16) {
  HostDebugPrint("n7q: gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n");
  HostDebugPrint(nullptr);
  WCHAR captured[64];
  EXPECT_EQ(WinceDebugCaptured(captured, 64), 12u);
  EXPECT_EQ(std::u16string(captured), u"n7q: gr\u00fc\u00df \u20ac\n");
  EXPECT_EQ(WinceCallsOf("OutputDebugStringW"), 1);
}

TEST_F(DebugPrintTest, ALongTextIsCutTo255Characters) {
  std::string text(300, 'x');
  text[254] = 'y';
  text[255] = 'z';
  HostDebugPrint(text.c_str());
  WCHAR captured[400];
  ASSERT_EQ(WinceDebugCaptured(captured, 400), 255u);
  EXPECT_EQ(captured[253], u'x');
  EXPECT_EQ(captured[254], u'y');
  // A character of three bytes that would not fit whole is left out.
  WinceDebugClear();
  std::string euro(254, 'e');
  euro += "\xE2\x82\xAC\xE2\x82\xAC";
  HostDebugPrint(euro.c_str());
  ASSERT_EQ(WinceDebugCaptured(captured, 400), 255u);
  EXPECT_EQ(captured[254], 0x20AC);
}

}  // namespace
