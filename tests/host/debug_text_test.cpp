// Debug text on application surfaces of exactly the size drawn on (under ASan a pixel past the
// buffer faults), in 2-, 3- and 4-byte types: the font's telling glyphs at scales 1 and 2,
// codes of 128 and above, every backquote code, clipping at each edge, tab, line feed, wrap,
// the dialog's rectangles, and the word-wrap rule as a table.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "debug/debug_module.h"
#include "debug_screen/debug_text.h"
#include "error_state.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"

namespace {

constexpr uint32_t kModules = kModCallbacks | kModMemory | kModThreadCore | kModConfig | kModDebug | kModSurface;
// What the surface holds before drawing: never a colour the text draws.
constexpr uint8_t kMarkByte = 0x5A;

// The rows of "A" as given for the font (bit 0 leftmost).
constexpr uint8_t kRowsA[7] = {0x08, 0x14, 0x3e, 0x22, 0x22, 0x22, 0x00};

class DebugTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("N7Q_HEADLESS");
    n7q_test::surface_init_result = 0;
    n7q_test::surface_pitch = 0;
    n7q_test::surface_type = PixelRGB565;
    ASSERT_EQ(0, LoaderHeapInit());
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    setenv("N7Q_HEADLESS", "1", 1);
  }
  // An application surface of width x height pixels of type in a buffer of exactly that size.
  void Surface(uint32_t type, int width, int height, int scale = 1) {
    n7q_test::surface_width = width;
    n7q_test::surface_height = height;
    ASSERT_EQ(0, ModuleStart(kModules));
    ASSERT_EQ(0, n7qDebugSetInt(kDebugPropertyTextScale, scale));
    type_ = type;
    bytes_ = PixelBytes(type);
    width_ = width;
    height_ = height;
    pixels_.reset(new uint8_t[static_cast<size_t>(width) * height * bytes_]);
    memset(pixels_.get(), kMarkByte, static_cast<size_t>(width) * height * bytes_);
    ASSERT_EQ(0, n7qSurfaceSetup(type, 0, pixels_.get(), 4));
    ASSERT_EQ(width, n7qSurfaceGetInt(0));
    ASSERT_EQ(height, n7qSurfaceGetInt(1));
  }
  uint32_t At(int x, int y) const { return PixelRead(pixels_.get() + (y * width_ + x) * bytes_, bytes_); }
  uint32_t Mark() const { return PixelRead(std::vector<uint8_t>(4, kMarkByte).data(), bytes_); }
  uint32_t White() const { return bytes_ == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes_)) - 1; }
  // The colour as stored: a 3-byte pixel keeps the low 24 bits of the packed value.
  uint32_t Rgb(int r, int g, int b) const { return PixelPack(type_, r, g, b) & White(); }
  // The cell at (x, y), bit by bit, against rows: set bits on, clear ones off (S x S each);
  // bits 0-5 of each row, or 0-7 for the opaque and inverse cells, which cover 8 bits.
  void ExpectCell(int x, int y, const uint8_t* rows, int rowCount, int scale, uint32_t on, uint32_t off,
                  const std::string& what, int bits = 6) {
    for (int r = 0; r < rowCount; ++r)
      for (int bit = 0; bit < bits; ++bit)
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) {
            int px = x + bit * scale + sx, py = y + r * scale + sy;
            if (px >= width_) continue;
            uint32_t want = (rows[r] >> bit & 1) ? on : off;
            ASSERT_EQ(want, At(px, py)) << what << ": pixel " << px << "," << py;
          }
  }
  // No pixel in the rectangle changed.
  void ExpectUntouched(int x0, int y0, int x1, int y1, const std::string& what) {
    for (int y = y0; y < y1 && y < height_; ++y)
      for (int x = x0; x < x1 && x < width_; ++x) ASSERT_EQ(Mark(), At(x, y)) << what << ": pixel " << x << "," << y;
  }
  int Changed() const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += At(x, y) != Mark();
    return n;
  }
  uint32_t type_ = 0;
  int bytes_ = 0, width_ = 0, height_ = 0;
  std::unique_ptr<uint8_t[]> pixels_;
};

const uint32_t kTypes[] = {PixelRGB565, PixelRGB888, PixelXRGB8888};

// "A" in one cell of exactly 6S x 9S pixels: the glyph's rows, white on what was there.
TEST_F(DebugTextTest, GlyphAFillsItsCellAtScalesOneAndTwo) {
  for (uint32_t type : kTypes)
    for (int scale : {1, 2}) {
      Surface(type, 6 * scale, 9 * scale, scale);
      n7qDebugPrint(0, 0, "A", 0);
      std::string what = "type " + std::to_string(type) + " scale " + std::to_string(scale);
      ExpectCell(0, 0, kRowsA, 7, scale, White(), Mark(), what);
      ExpectUntouched(0, 7 * scale, width_, height_, what);
      ModuleStop(kAllModules);
    }
}

// The digit 0 and the letter g as given; the first 128 codes each have a glyph, codes 0-31 and
// 127 the placeholder, space nothing.
TEST(DebugFontTest, TellingGlyphsAndPlaceholders) {
  const uint8_t zero[7] = {0x1c, 0x22, 0x22, 0x22, 0x22, 0x1c, 0x00};
  const uint8_t g[7] = {0x00, 0x3c, 0x22, 0x22, 0x3c, 0x20, 0x1c};
  EXPECT_EQ(0, memcmp(DebugFontGlyph('0'), zero, 7));
  EXPECT_EQ(0, memcmp(DebugFontGlyph('g'), g, 7));
  EXPECT_EQ(0, memcmp(DebugFontGlyph('A'), kRowsA, 7));
  for (int code : {1, 9, 31, 127}) EXPECT_EQ(0, memcmp(DebugFontGlyph(code), DebugFontGlyph(0), 7)) << code;
  for (int code = 0; code < 128; ++code)
    for (int row = 0; row < 7; ++row) {
      uint8_t bits = DebugFontGlyph(code)[row];
      EXPECT_EQ(0, bits & 0xC0) << "code " << code << " row " << row;
      if (code >= 33 && code <= 126) {
        EXPECT_EQ(0, bits & 1) << "column 0 is the gap, code " << code;
      }
    }
  for (int row = 0; row < 7; ++row) EXPECT_EQ(0, DebugFontGlyph(' ')[row]);
  // Printable glyphs differ from one another, so each character reads as itself; only the
  // letter O is drawn as the digit 0 is.
  for (int a = 33; a <= 126; ++a)
    for (int b = a + 1; b <= 126; ++b)
      if (!(a == '0' && b == 'O')) {
        EXPECT_NE(0, memcmp(DebugFontGlyph(a), DebugFontGlyph(b), 7)) << a << " " << b;
      }
  // Outside the table: glyph 0.
  EXPECT_EQ(DebugFontGlyph(0), DebugFontGlyph(200));
  EXPECT_EQ(DebugFontGlyph(0), DebugFontGlyph(-3));
}

// Characters 0x80-0xFF (negative as signed chars) are drawn as glyph 0.
TEST_F(DebugTextTest, CodesFrom128DrawGlyphZero) {
  Surface(PixelRGB565, 18, 9);
  n7qDebugPrint(0, 0, "\x80\xff\x01", 0);
  for (int cell = 0; cell < 3; ++cell)
    ExpectCell(cell * 6, 0, DebugFontGlyph(0), 7, 1, White(), Mark(), "cell " + std::to_string(cell));
}

// Every backquote code, each on its own fresh surface of three cells.
TEST_F(DebugTextTest, BackquoteCodes) {
  struct Row {
    const char* text;
    int cell;           // where "A" (or the first glyph) lands, in cells
    const char* what;
  };
  const uint8_t* a = DebugFontGlyph('A');
  uint8_t inverted[7], opaque[8];
  for (int r = 0; r < 7; ++r) inverted[r] = static_cast<uint8_t>(~a[r] & 0x3F);
  memcpy(opaque, a, 7);
  opaque[7] = 0;
  for (uint32_t type : kTypes) {
    auto fresh = [&] {
      ModuleStop(kAllModules);
      Surface(type, 18, 9);
    };
    std::string t = " (type " + std::to_string(type) + ")";
    fresh();
    n7qDebugPrint(0, 0, "`x00ff00A", 0);
    ExpectCell(0, 0, a, 7, 1, Rgb(0, 255, 0), Mark(), "x00ff00 draws green" + t);
    fresh();
    n7qDebugPrint(0, 0, "`x0f0Hi", 0);
    EXPECT_EQ(0, Changed()) << "x0f0 takes 0f0Hi as its digits" << t;
    fresh();
    n7qDebugPrint(0, 0, "`x00ff00`1A", 0);
    ExpectCell(0, 0, a, 7, 1, White(), Mark(), "1 is white" + t);
    fresh();
    n7qDebugPrint(0, 0, "`aA", 0);
    ExpectCell(0, 0, opaque, 8, 1, White(), 0, "a: an opaque cell of 8 x 8, background black" + t, 8);
    ExpectUntouched(8, 0, 18, 9, "a: nothing right of the 8 bits" + t);
    fresh();
    n7qDebugPrint(0, 0, "`x0000ff`iA", 0);
    ExpectCell(0, 0, inverted, 7, 1, Rgb(0, 0, 255), 0, "i: inverted glyph in the colour" + t, 8);
    ExpectUntouched(0, 7, 18, 9, "i: seven rows" + t);
    // Exclusive-or: twice over the same cell gives back what was there.
    fresh();
    n7qDebugPrint(0, 0, "`sA", 0);
    ExpectCell(0, 0, a, 7, 1, Mark() ^ White(), Mark(), "s: exclusive-or with all bits" + t);
    n7qDebugPrint(0, 0, "`sA", 0);
    EXPECT_EQ(0, Changed()) << "s twice" << t;
    fresh();
    n7qDebugPrint(0, 0, "`x00ff00`sA", 0);
    ExpectCell(0, 0, a, 7, 1, Rgb(0, 255, 0), Mark(), "s does nothing in colour mode" + t);
    // Not a code: the backquote is a character of its own.
    fresh();
    n7qDebugPrint(0, 0, "`qA", 0);
    ExpectCell(0, 0, DebugFontGlyph('`'), 7, 1, White(), Mark(), "`q: the backquote" + t);
    ExpectCell(6, 0, DebugFontGlyph('q'), 7, 1, White(), Mark(), "`q: then q" + t);
    ExpectCell(12, 0, a, 7, 1, White(), Mark(), "`q: then A" + t);
    fresh();
    n7qDebugPrint(0, 0, "A`", 0);
    ExpectCell(6, 0, DebugFontGlyph('`'), 7, 1, White(), Mark(), "a backquote at the end" + t);
    // Fewer than six digits at the end of the text: the code ends there, nothing is drawn.
    fresh();
    n7qDebugPrint(0, 0, "`x0f", 0);
    EXPECT_EQ(0, Changed()) << "short x code" << t;
  }
}

// Pixels past the right edge are not drawn, in any mode: an opaque cell at width - 6S is 8S
// wide and must not spill into the next row.
TEST_F(DebugTextTest, ClippingAtEachEdge) {
  for (uint32_t type : kTypes)
    for (int scale : {1, 2}) {
      std::string t = " (type " + std::to_string(type) + " scale " + std::to_string(scale) + ")";
      int cw = 6 * scale;
      // Right edge: the last pen that fits is width - 6S; an opaque cell there.
      Surface(type, 2 * cw, 10 * scale, scale);
      n7qDebugPrint(cw, 0, "`aA", 0);
      uint8_t opaque[8];
      memcpy(opaque, DebugFontGlyph('A'), 7);
      opaque[7] = 0;
      ExpectCell(cw, 0, opaque, 8, scale, White(), 0, "opaque at width - 6S" + t, 8);
      ExpectUntouched(0, 0, cw, 10 * scale, "no spill into the next row" + t);
      ModuleStop(kAllModules);
      // Past the right edge, inverse: nothing; the pen still advances.
      Surface(type, 2 * cw, 9 * scale, scale);
      n7qDebugPrint(cw + 1, 0, "`iAA", 0);
      EXPECT_EQ(0, Changed()) << "pen past width - 6S" << t;
      ModuleStop(kAllModules);
      // Left edge: a pen left of 0 draws nothing until it is on the surface.
      Surface(type, 2 * cw, 9 * scale, scale);
      n7qDebugPrint(-1, 0, "AA", 0);
      ExpectUntouched(0, 0, cw - 1, 9 * scale, "pen at -1" + t);
      ExpectCell(cw - 1, 0, DebugFontGlyph('A'), 7, scale, White(), Mark(), "second cell at 6S - 1" + t);
      ModuleStop(kAllModules);
      // Top and bottom: y below 0 or above height - 8S draws nothing; a line that does not
      // fit 9S rows is not drawn.
      Surface(type, cw, 18 * scale - 1, scale);
      n7qDebugPrint(0, -1, "A", 0);
      n7qDebugPrint(0, 10 * scale, "A", 0);
      EXPECT_EQ(0, Changed()) << "y -1 and y above height - 8S" << t;
      n7qDebugPrint(0, 0, "A\nA", 0);
      ExpectCell(0, 0, DebugFontGlyph('A'), 7, scale, White(), Mark(), "first line" + t);
      ExpectUntouched(0, 9 * scale, cw, 18 * scale - 1, "second line does not fit" + t);
      n7qDebugPrint(0, 9 * scale - 1, "A", 0);
      ExpectCell(0, 9 * scale - 1, DebugFontGlyph('A'), 7, scale, White(), Mark(), "y = height - 9S fits" + t);
      ModuleStop(kAllModules);
    }
}

// Line feed, carriage return, tab and wrap move the pen as given.
TEST_F(DebugTextTest, PenMoves) {
  const uint8_t* a = DebugFontGlyph('A');
  struct Row {
    const char* text;
    int scale;
    int wrap;
    int width, height;
    int x, y;  // where the last "A" lands
    const char* what;
  } rows[] = {
      {"\tA", 1, 0, 40, 9, 32, 0, "tab at 0 to 32"},
      {"\tA", 2, 0, 76, 18, 64, 0, "tab at 0 to 64 at scale 2"},
      {"A\tA", 1, 0, 40, 9, 32, 0, "tab at 6 to 32"},
      {"AAAAA\t\tA", 1, 0, 76, 9, 64, 0, "tab at 30, 32: to 64 (greater than the pen)"},
      {"A\rA", 1, 0, 12, 9, 6, 0, "carriage return ignored"},
      {"A\nA", 1, 0, 6, 18, 0, 9, "line feed back to x"},
      {"AAAAA", 1, 1, 30, 18, 2, 9, "wrap: pen 24 > width - 8 goes 2 right of x"},
      {"AAAAA", 1, 0, 30, 18, 24, 0, "no wrap: pen 24 = width - 6 is drawn"},
      {"AAAA", 2, 1, 48, 36, 2, 18, "wrap at scale 2: pen 36 > width - 16"},
  };
  for (const Row& r : rows) {
    Surface(PixelRGB565, r.width, r.height, r.scale);
    n7qDebugPrint(0, 0, r.text, r.wrap);
    ExpectCell(r.x, r.y, a, 7, r.scale, White(), Mark(), r.what);
    ModuleStop(kAllModules);
  }
  // The wrapped text of five cells leaves the fifth cell's place on the first line empty.
  Surface(PixelRGB565, 30, 18);
  n7qDebugPrint(0, 0, "AAAAA", 1);
  ExpectUntouched(24, 0, 30, 9, "wrapped: nothing at 24");
}

// A pen at either end of the 32-bit range moves on (tab, advance, wrap) without wrapping
// around onto the surface.
TEST_F(DebugTextTest, PensAtTheEndsOfTheRangeDrawNothing) {
  const struct {
    int x;
    const char* text;
    int wrap;
  } rows[] = {
      {INT_MAX, "AAA", 0},     {INT_MAX - 5, "AA", 0},  {INT_MAX - 3, "\tA", 0},
      {INT_MAX, "AAA", 1},     {INT_MAX - 1, "A\nA", 1}, {INT_MIN, "\tAA", 0},
      {INT_MIN + 1, "AA", 1},
  };
  for (const auto& r : rows) {
    Surface(PixelRGB565, 24, 40);
    n7qDebugPrint(r.x, 0, r.text, r.wrap);
    EXPECT_EQ(0, Changed()) << "x " << r.x << " text " << r.text << " wrap " << r.wrap;
    ModuleStop(kAllModules);
  }
}

// Nothing is drawn without a surface, for a null or empty text.
TEST_F(DebugTextTest, NothingToDrawOn) {
  n7q_test::surface_width = 12;
  n7q_test::surface_height = 9;
  ASSERT_EQ(0, ModuleStart(kModules & ~kModSurface));
  n7qDebugPrint(0, 0, "A", 0);
  DebugFillRect(0, 0, 10, 10, 1, 2, 3);
  ModuleStop(kAllModules);
  Surface(PixelRGB565, 12, 9);
  n7qDebugPrint(0, 0, nullptr, 0);
  n7qDebugPrint(0, 0, "", 0);
  EXPECT_EQ(0, Changed());
}

// Rectangles are clipped to the surface and filled only on 2- and 4-byte types.
TEST_F(DebugTextTest, FillRectClipsAndSkipsThreeBytePixels) {
  for (uint32_t type : kTypes) {
    Surface(type, 10, 6);
    DebugFillRect(-3, -2, 6, 5, 0, 255, 0);  // covers 0-2 x 0-2
    DebugFillRect(8, 4, 100, 100, 255, 0, 0);  // covers 8-9 x 4-5
    DebugFillRect(4, 4, 0, 5, 255, 255, 255);  // empty
    DebugFillRect(4, 1, 2, -1, 255, 255, 255);  // empty
    int changed = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        uint32_t want = Mark();
        if (type != PixelRGB888) {
          if (x < 3 && y < 3) want = Rgb(0, 255, 0);
          if (x >= 8 && y >= 4) want = Rgb(255, 0, 0);
        }
        changed += At(x, y) != Mark();
        ASSERT_EQ(want, At(x, y)) << "type " << type << " pixel " << x << "," << y;
      }
    EXPECT_EQ(type == PixelRGB888 ? 0 : 13, changed);
    DebugCheckerboard(128, 128, 128);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x)
        if ((x + y) % 2 == 1 && type != PixelRGB888) {
          ASSERT_EQ(Rgb(128, 128, 128), At(x, y)) << x << "," << y;
        }
    ModuleStop(kAllModules);
  }
}

// The dialog's word wrap: {text, width n, lines}.
TEST(DebugWordWrapTest, Table) {
  struct Row {
    const char* text;
    int n;
    std::vector<std::string> lines;
  } rows[] = {
      {"", 8, {}},
      {"   ", 8, {}},
      {"short", 8, {"short"}},
      {"   lead", 8, {"lead"}},
      {"one\ntwo", 8, {"one", "two"}},
      {"one\n\ntwo\n", 8, {"one", "", "two"}},
      {"12345678\nx", 8, {"12345678", "x"}},        // a full line's line feed ends only it
      {"12345678 x", 8, {"12345678", "x"}},         // a space after the cut
      // n 8: a space at distance d from the cut ends the line when d < 8 - 2 = 6.
      {"ab cdefghij", 8, {"ab cdefg", "hij"}},      // space at 2: d 6 is not < 6, cut
      {"abc defghij", 8, {"abc", "defghij"}},       // space at 3: d 5 < 6
      {"abcdef ghij", 8, {"abcdef", "ghij"}},       // space at 6: d 2
      {"abcdefg hij", 8, {"abcdefg", "hij"}},       // space right before the cut: d 1
      {"abcdefghijklmnopq", 8, {"abcdefgh", "ijklmnop", "q"}},  // an over-long word is cut
      // n 12: n - n / 4 = 9.
      {"abcd efghijklmn", 12, {"abcd", "efghijklmn"}},   // space at 4: d 8 < 9
      {"abc defghijklmn", 12, {"abc defghijk", "lmn"}},  // space at 3: d 9, cut
      {"a b c d e f g h i", 4, {"a b", "c d", "e f", "g h", "i"}},
      {"x", 1, {"x"}},
      {"xy z", 1, {"x", "y", "z"}},                 // n 1: n - n / 4 = 1, every word is cut
      {"xy z", 0, {"x", "y", "z"}},                 // n below 1 counts as 1
  };
  for (const Row& r : rows) {
    DebugWrapLine lines[16];
    int count = DebugWordWrap(r.text, r.n, lines, 16);
    std::vector<std::string> got;
    for (int i = 0; i < count && i < 16; ++i) got.emplace_back(r.text + lines[i].start, lines[i].length);
    EXPECT_EQ(r.lines, got) << "\"" << r.text << "\" n " << r.n;
  }
  // Counting past the lines stored.
  DebugWrapLine one[1];
  EXPECT_EQ(3, DebugWordWrap("a\nb\nc", 8, one, 1));
  EXPECT_EQ(0, one[0].start);
  EXPECT_EQ(3, DebugWordWrap("a\nb\nc", 8, nullptr, 0));
  EXPECT_EQ(0, DebugWordWrap(nullptr, 8, nullptr, 0));
}

}  // namespace
