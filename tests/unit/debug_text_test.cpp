// Debug text on exactly sized surfaces: glyph rows and scale, the colour codes, tab, wrap,
// clipping at the right edge and the texts that draw nothing.
#include <gtest/gtest.h>

#include <vector>

#include "surface/debug_text.h"
#include "surface/pixel_types.h"

namespace {

constexpr uint16_t kPaper = 0x1234;  // what the surface holds before drawing
constexpr uint16_t kWhite = 0xFFFF;

// A 16-bit surface of exactly width x height pixels (the sanitizers see any write outside).
struct Surface16 {
  int width, height;
  std::vector<uint16_t> pixels;
  Surface16(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), kPaper) {}
  SurfaceDesc Desc(uint32_t type = 0x422) { return {width, height, width * 2, int32_t(type), pixels.data()}; }
  uint16_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  int Count(uint16_t value) const {
    int n = 0;
    for (uint16_t p : pixels) n += p == value;
    return n;
  }
};

// The glyph's set bits at (x, y) and scale s, in a given colour, and nothing else changed.
void ExpectGlyph(const Surface16& s, char code, int x, int y, int scale, uint16_t colour) {
  const uint8_t* rows = DebugFontGlyph(code);
  int set = 0;
  for (int r = 0; r < 7; ++r)
    for (int b = 0; b < 6; ++b) {
      if (!((rows[r] >> b) & 1)) continue;
      ++set;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          EXPECT_EQ(s.At(x + b * scale + dx, y + r * scale + dy), colour) << code << " row " << r << " bit " << b;
    }
  EXPECT_EQ(s.Count(colour), set * scale * scale) << code;
}

TEST(DebugText, FontRowsOfTheTellingCharacters) {
  const uint8_t a[7] = {0x08, 0x14, 0x3e, 0x22, 0x22, 0x22, 0x00};
  const uint8_t zero[7] = {0x1c, 0x22, 0x22, 0x22, 0x22, 0x1c, 0x00};
  const uint8_t g[7] = {0x00, 0x3c, 0x22, 0x22, 0x3c, 0x20, 0x1c};
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(DebugFontGlyph('A')[r], a[r]);
    EXPECT_EQ(DebugFontGlyph('0')[r], zero[r]);
    EXPECT_EQ(DebugFontGlyph('g')[r], g[r]);
  }
  // Control codes and 127 share the placeholder; 32 is blank; printable glyphs keep column 0
  // and bits 6-7 empty.
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(DebugFontGlyph(1)[r], DebugFontGlyph(127)[r]);
    EXPECT_EQ(DebugFontGlyph(' ')[r], 0);
    for (int c = 33; c < 127; ++c) EXPECT_EQ(DebugFontGlyph(c)[r] & 0xC1, 0) << c;
  }
  EXPECT_NE(DebugFontGlyph(1)[0], 0);
  EXPECT_EQ(DebugFontGlyph(200), DebugFontGlyph(0));
}

TEST(DebugText, GlyphAtScaleOneAndTwo) {
  for (int scale : {1, 2}) {
    Surface16 s(6 * scale + 2, 9 * scale);
    DebugTextDraw(s.Desc(), scale, 0, 0, "A", 0);
    ExpectGlyph(s, 'A', 0, 0, scale, kWhite);
  }
}

TEST(DebugText, ColourCodes) {
  uint16_t green = uint16_t(PixelPack(0x422, 0, 255, 0));
  Surface16 s(20, 9);
  DebugTextDraw(s.Desc(), 1, 0, 0, "`x00ff00H", 0);
  ExpectGlyph(s, 'H', 0, 0, 1, green);
  // Six characters are taken as the digits, whatever they are: nothing is left to draw.
  Surface16 eaten(20, 9);
  DebugTextDraw(eaten.Desc(), 1, 0, 0, "`x0f0Hi", 0);
  EXPECT_EQ(eaten.Count(kPaper), 20 * 9);
  // Opaque mode draws the background black, 8 rows high.
  Surface16 opaque(8, 9);
  DebugTextDraw(opaque.Desc(), 1, 0, 0, "`a ", 0);
  EXPECT_EQ(opaque.Count(0), 8 * 8);
  // An unknown code draws the backquote itself.
  Surface16 plain(8, 9);
  DebugTextDraw(plain.Desc(), 1, 0, 0, "`q", 0);
  ExpectGlyph(plain, '`', 0, 0, 1, kWhite);
}

TEST(DebugText, TabWrapAndLineFeed) {
  Surface16 tab(40, 9);
  DebugTextDraw(tab.Desc(), 1, 0, 0, "\tA", 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 32; ++x) EXPECT_EQ(tab.At(x, y), kPaper);
  EXPECT_EQ(tab.At(32 + 3, 0), kWhite);  // the top of the A at x 32
  // Wrap: the fourth character (pen x 18, beyond 20 - 8) starts the next line 2 pixels right.
  Surface16 wrap(20, 18);
  DebugTextDraw(wrap.Desc(), 1, 0, 0, "...A", 1);
  EXPECT_EQ(wrap.At(2 + 3, 9), kWhite);
  Surface16 feed(8, 18);
  DebugTextDraw(feed.Desc(), 1, 0, 0, "\nA", 0);
  EXPECT_EQ(feed.At(3, 9), kWhite);
  EXPECT_EQ(feed.At(3, 0), kPaper);
}

TEST(DebugText, ClippedAtTheRightEdgeAndNothingForEmptyCases) {
  // Opaque cells are 8 pixels wide: at pen x = width - 6 the last two columns fall outside
  // and must not spill into the next row.
  Surface16 s(8, 18);
  DebugTextDraw(s.Desc(), 1, 2, 0, "`a ", 0);
  for (int x = 0; x < 2; ++x) EXPECT_EQ(s.At(x, 1), kPaper) << x;
  EXPECT_EQ(s.At(2, 0), 0);
  const char* none[] = {nullptr, ""};
  for (const char* text : none) {
    Surface16 t(8, 9);
    DebugTextDraw(t.Desc(), 1, 0, 0, text, 0);
    EXPECT_EQ(t.Count(kPaper), 72);
  }
  Surface16 low(8, 9);
  DebugTextDraw(low.Desc(), 1, 0, -1, "A", 0);
  DebugTextDraw(low.Desc(), 1, 0, 2, "A", 0);  // more than height - 8
  EXPECT_EQ(low.Count(kPaper), 72);
  SurfaceDesc noPixels = {8, 9, 16, 0x422, nullptr};
  DebugTextDraw(noPixels, 1, 0, 0, "A", 0);
}

TEST(DebugText, FourBytePixels) {
  std::vector<uint32_t> px(8 * 9, 0x11111111u);
  SurfaceDesc d = {8, 9, 32, 0x445, px.data()};
  DebugTextDraw(d, 1, 0, 0, "A", 0);
  EXPECT_EQ(px[3], 0xFFFFFFFFu);  // the top of the A
  EXPECT_EQ(px[2], 0x11111111u);
}

}  // namespace
