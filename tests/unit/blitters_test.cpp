// Blitters: every fast converter against the general blitter byte for byte, the general
// blitter's own rules, rectangle and except blits, and nothing written outside a surface.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "surface/blitters.h"
#include "surface/pixel_types.h"

namespace {

const uint32_t kTypes[] = {0x421, 0x422, 0x423, 0x426, 0x435, 0x444, 0x445, 0x447,
                           0x821, 0x822, 0x823, 0x826, 0x835, 0x844, 0x845, 0x847};
constexpr int kCanary = 16;
constexpr uint8_t kFill = 0xA5;

// A surface in a vector with padding at each row's end and canary bytes after the last row.
struct Surface {
  std::vector<uint8_t> bytes;
  SurfaceDesc desc;
  Surface(int w, int h, uint32_t type, int padding, int offset = 0) {
    int pitch = w * PixelBytes(type) + padding;
    bytes.assign(offset + static_cast<size_t>(pitch) * h + kCanary, kFill);
    desc = {w, h, pitch, static_cast<int32_t>(type), bytes.data() + offset};
  }
  void Randomise(std::mt19937& rng) {
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  }
  bool CanaryIntact() const {
    for (size_t i = bytes.size() - kCanary; i < bytes.size(); ++i)
      if (bytes[i] != kFill) return false;
    return true;
  }
  // The 32-bit value at (x, y) as the type stores it.
  uint32_t At(int x, int y) const {
    return PixelRead(static_cast<const uint8_t*>(desc.pixels) + y * desc.pitch + x * PixelBytes(desc.type),
                     PixelBytes(desc.type));
  }
};

// The first byte where two destinations differ, for the failure message.
std::string FirstDifference(const Surface& a, const Surface& b) {
  for (size_t i = 0; i < a.bytes.size(); ++i)
    if (a.bytes[i] != b.bytes[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(a.bytes[i]) + " vs " + std::to_string(b.bytes[i]);
  return "";
}

struct RowCase {
  uint32_t source, destination;
  int rotation;
  bool doubled;
  int row;             // the converter row the pair takes, -1 the general blitter
  int vectorRow = -2;  // the row with the CPU's vector unit where it differs
  int RowWith(uint32_t cpu) const { return cpu & kBlitCpuVector && vectorRow != -2 ? vectorRow : row; }
};
// The base instructions, and the vector unit (qemu-arm emulates NEON; the x86 build has SSE2).
const uint32_t kCpuChoices[] = {0, kBlitCpuVector};
const RowCase kRowCases[] = {
    {0x422, 0x445, 0, false, 2, 0}, {0x422, 0x445, 0, true, 2},  {0x422, 0x845, 0, false, 3, 1},
    {0x422, 0x845, 0, true, 3},  {0x845, 0x422, 0, false, 4}, {0x845, 0x422, 0, true, 4},
    {0x422, 0x445, 1, false, 5}, {0x422, 0x445, 2, false, 5}, {0x422, 0x445, 3, false, 5},
    {0x422, 0x845, 1, false, 6}, {0x422, 0x845, 3, false, 6}, {0x445, 0x422, 0, false, 7},
    {0x445, 0x422, 0, true, 7},  {0x445, 0x426, 0, true, 8},  {0x445, 0x426, 0, false, 8},
    {0x422, 0x426, 0, false, 10, 9}, {0x422, 0x426, 0, true, 10},
    // The rest go to the general blitter.
    {0x422, 0x445, 1, true, -1}, {0x422, 0x422, 0, true, -1}, {0x422, 0x422, 1, false, -1},
    {0x445, 0x422, 1, false, -1}, {0x845, 0x422, 2, false, -1}, {0x422, 0x426, 2, false, -1},
    {0x822, 0x445, 0, false, -1}, {0x445, 0x845, 0, false, -1},
};

TEST(Blitters, PairsTakeTheirRows) {
  for (uint32_t cpu : kCpuChoices) {
    BlitCpuSet(cpu);
    for (const RowCase& c : kRowCases) {
      bool turned = c.rotation & 1;
      int scale = c.doubled ? 2 : 1;
      Surface s(5, 3, c.source, 0), d((turned ? 3 : 5) * scale, (turned ? 5 : 3) * scale, c.destination, 0);
      EXPECT_EQ(c.RowWith(cpu), BlitRowFor(&s.desc, &d.desc, c.rotation))
          << std::hex << c.source << " -> " << c.destination << " turn " << c.rotation << " doubled " << c.doubled
          << " cpu " << cpu;
    }
  }
  BlitCpuSet(0);
  // A size that is neither equal nor doubled is the general blitter's.
  Surface s(5, 3, 0x422, 0), d(6, 3, 0x445, 0);
  EXPECT_EQ(-1, BlitRowFor(&s.desc, &d.desc, 0));
  EXPECT_EQ(12, BlitRowCount());
}

// Every pair, rotation and size: the full blit (fast converter where one fits) equals the
// general blitter byte for byte, padding and canary included, on widths 1-33.
TEST(Blitters, FullBlitMatchesTheGeneralBlitter) {
  std::mt19937 rng(1234);
  int hits[16] = {};
  BlitCpuSet(kBlitCpuVector);  // every row can be taken
  for (uint32_t st : kTypes)
    for (uint32_t dt : kTypes)
      for (int rotation = 0; rotation < 4; ++rotation)
        for (int scale = 1; scale <= 2; ++scale)
          for (int w = 1; w <= 33; ++w) {
            int h = 1 + static_cast<int>(rng() % 4);
            bool turned = rotation & 1;
            int dw = (turned ? h : w) * scale, dh = (turned ? w : h) * scale;
            // Pitches that are multiples of 4 or not, and a start on a half word.
            int padding = static_cast<int>(rng() % 3) * 2;
            Surface s(w, h, st, padding, static_cast<int>(rng() % 2) * 2);
            s.Randomise(rng);
            Surface fast(dw, dh, dt, static_cast<int>(rng() % 3) * 2), general = fast;
            general.desc.pixels = general.bytes.data() + (static_cast<uint8_t*>(fast.desc.pixels) - fast.bytes.data());
            int row = BlitRowFor(&s.desc, &fast.desc, rotation);
            if (row >= 0) hits[row]++;
            SurfaceBlitFull(&s.desc, &fast.desc, rotation);
            ASSERT_EQ(0, SurfaceBlit(&s.desc, &general.desc, rotation));
            ASSERT_TRUE(fast.bytes == general.bytes)
                << std::hex << st << " -> " << dt << std::dec << " turn " << rotation << " scale " << scale << " "
                << w << "x" << h << " row " << row << ": " << FirstDifference(fast, general);
            ASSERT_TRUE(fast.CanaryIntact());
          }
  BlitCpuSet(0);
  for (int row = 0; row < BlitRowCount() - 1; ++row) EXPECT_GT(hits[row], 0) << "row " << row;
}

// The turned converters work in tiles: surfaces larger than a tile either way, with sizes
// that leave partial tiles, against the general blitter.
TEST(Blitters, TurnedConvertersAcrossTiles) {
  std::mt19937 rng(21);
  for (uint32_t dt : {0x445u, 0x845u})
    for (int rotation = 1; rotation < 4; ++rotation) {
      const int W = 70, H = 45;
      Surface s(W, H, 0x422, 2);
      s.Randomise(rng);
      bool turned = rotation & 1;
      Surface fast(turned ? H : W, turned ? W : H, dt, 4), general = fast;
      general.desc.pixels = general.bytes.data();
      ASSERT_GE(BlitRowFor(&s.desc, &fast.desc, rotation), 0);
      SurfaceBlitFull(&s.desc, &fast.desc, rotation);
      SurfaceBlit(&s.desc, &general.desc, rotation);
      ASSERT_TRUE(fast.bytes == general.bytes) << "turn " << rotation << ": " << FirstDifference(fast, general);
    }
}

// The converters read two 16-bit pixels a word and write 16 pixels a step: every converter
// row at every byte alignment of source and destination, odd and even widths around the
// step, pitches of any length (also odd ones), heights across the turned converters' tiles,
// against the general blitter byte for byte, padding and canary included; the rows that use
// the CPU's vector unit once more with it (widths of one, two and three blocks and a rest).
TEST(Blitters, ConvertersAtEveryAlignmentAndWidth) {
  std::mt19937 rng(4242);
  int checked = 0;
  for (uint32_t cpu : kCpuChoices) {
    for (const RowCase& c : kRowCases) {
      if (c.row < 0 || (cpu && c.RowWith(cpu) == c.row)) continue;
      BlitCpuSet(cpu);
      bool turned = c.rotation & 1;
      int scale = c.doubled ? 2 : 1;
      for (int sourceOffset = 0; sourceOffset < 4; ++sourceOffset)
        for (int destinationOffset = 0; destinationOffset < 4; ++destinationOffset)
          for (int w : {1, 2, 3, 7, 8, 15, 16, 17, 18, 31, 33, 34, 47, 64, 97}) {
            int h = turned ? 1 + static_cast<int>(rng() % 70) : 1 + static_cast<int>(rng() % 3);
            Surface s(w, h, c.source, static_cast<int>(rng() % 4), sourceOffset);
            s.Randomise(rng);
            int dw = (turned ? h : w) * scale, dh = (turned ? w : h) * scale;
            Surface fast(dw, dh, c.destination, static_cast<int>(rng() % 4), destinationOffset), general = fast;
            general.desc.pixels = general.bytes.data() + destinationOffset;
            ASSERT_EQ(c.RowWith(cpu), BlitRowFor(&s.desc, &fast.desc, c.rotation));
            SurfaceBlitFull(&s.desc, &fast.desc, c.rotation);
            SurfaceBlit(&s.desc, &general.desc, c.rotation);
            ASSERT_TRUE(fast.bytes == general.bytes)
                << std::hex << c.source << " -> " << c.destination << std::dec << " turn " << c.rotation << " doubled "
                << c.doubled << " cpu " << cpu << " " << w << "x" << h << " offsets " << sourceOffset << ","
                << destinationOffset << ": " << FirstDifference(fast, general);
            ++checked;
          }
    }
  }
  BlitCpuSet(0);
  EXPECT_GT(checked, 2000);
}

// The general blitter checked against the packing rule directly: where each destination
// pixel comes from.
TEST(Blitters, GeneralBlitterSamplesByTheTurn) {
  std::mt19937 rng(99);
  for (int rotation = 0; rotation < 4; ++rotation)
    for (int scale = 1; scale <= 2; ++scale) {
      const int W = 7, H = 5;
      Surface s(W, H, 0x835, 3);
      s.Randomise(rng);
      bool turned = rotation & 1;
      Surface d((turned ? H : W) * scale, (turned ? W : H) * scale, 0x423, 2);
      SurfaceBlit(&s.desc, &d.desc, rotation);
      for (int y = 0; y < d.desc.height; ++y)
        for (int x = 0; x < d.desc.width; ++x) {
          int u = x / scale, v = y / scale, sx, sy;
          switch (rotation) {
            case 0: sx = u, sy = v; break;
            case 1: sx = v, sy = H - 1 - u; break;
            case 2: sx = W - 1 - u, sy = H - 1 - v; break;
            default: sx = W - 1 - v, sy = u; break;
          }
          uint8_t r = 0, g = 0, b = 0;
          PixelUnpack(0x835, s.At(sx, sy), &r, &g, &b);
          ASSERT_EQ(PixelPack(0x423, r, g, b), d.At(x, y)) << "turn " << rotation << " at " << x << "," << y;
        }
    }
}

TEST(Blitters, QuarterTurnOfTwoByThree) {
  // Source (x, y) holds the value 16 * x + y + 1 (5-6-5, blue bits only).
  Surface s(2, 3, 0x422, 0), d(3, 2, 0x422, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) PixelWrite(static_cast<uint8_t*>(s.desc.pixels) + y * 4 + x * 2, 2, 16 * x + y + 1);
  SurfaceBlitFull(&s.desc, &d.desc, 1);
  EXPECT_EQ(s.At(0, 2), d.At(0, 0));
  EXPECT_EQ(s.At(1, 0), d.At(2, 1));
  EXPECT_EQ(s.At(0, 0), d.At(2, 0));
}

TEST(Blitters, PlainCopyKeepsPaddingAndCanary) {
  std::mt19937 rng(5);
  Surface s(9, 4, 0x422, 6), d(9, 4, 0x422, 6);
  s.Randomise(rng);
  SurfaceBlitFull(&s.desc, &d.desc, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 9; ++x) ASSERT_EQ(s.At(x, y), d.At(x, y));
    for (int i = 18; i < 24; ++i) ASSERT_EQ(kFill, d.bytes[y * 24 + i]) << "padding of row " << y;
  }
  EXPECT_TRUE(d.CanaryIntact());
  // Equal pitches equal to the row: one block, every byte.
  Surface s2(9, 4, 0x445, 0), d2(9, 4, 0x445, 0);
  s2.Randomise(rng);
  SurfaceBlitFull(&s2.desc, &d2.desc, 0);
  EXPECT_TRUE(std::equal(d2.bytes.begin(), d2.bytes.end() - kCanary, s2.bytes.begin()));
}

TEST(Blitters, FiveSixFiveOntoFiveFiveFiveOneInWords) {
  // Three pixels with pitches that are multiples of 4: all three converted.
  Surface s(3, 1, 0x422, 2), d(3, 1, 0x426, 2);
  const uint16_t v[3] = {0xFFFF, 0x07E0, 0x001F};
  for (int i = 0; i < 3; ++i) PixelWrite(static_cast<uint8_t*>(s.desc.pixels) + 2 * i, 2, v[i]);
  SurfaceBlitFull(&s.desc, &d.desc, 0);
  EXPECT_EQ(0xFFFEu, d.At(0, 0));
  EXPECT_EQ(0x07C0u, d.At(1, 0));
  EXPECT_EQ(0x003Eu, d.At(2, 0));
  EXPECT_EQ(kFill, d.bytes[6]);
  // A rectangle at an odd column starts on a half word: its words are read misaligned.
  std::mt19937 rng(8);
  Surface big(8, 2, 0x422, 0), out(8, 2, 0x426, 0), ref(8, 2, 0x426, 0);
  big.Randomise(rng);
  SurfaceBlitRect(&big.desc, &out.desc, 0, 1, 0, 5, 2);
  SurfaceBlit(&big.desc, &ref.desc, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(x >= 1 && x < 6 ? ref.At(x, y) : 0xA5A5u, out.At(x, y)) << x << "," << y;
}

// A rectangle blit writes exactly the rectangle's part of the full blit, for every turn,
// equal and doubled, converter pairs and general ones alike.
TEST(Blitters, RectangleBlitIsACropOfTheFullBlit) {
  std::mt19937 rng(77);
  const uint32_t kPairs[][2] = {{0x422, 0x445}, {0x422, 0x422}, {0x445, 0x426}, {0x435, 0x821}, {0x422, 0x426}};
  for (const auto& pair : kPairs)
    for (int rotation = 0; rotation < 4; ++rotation)
      for (int scale = 1; scale <= 2; ++scale)
        for (int round = 0; round < 20; ++round) {
          int W = 1 + static_cast<int>(rng() % 17), H = 1 + static_cast<int>(rng() % 9);
          bool turned = rotation & 1;
          Surface s(W, H, pair[0], 2);
          s.Randomise(rng);
          int dw = (turned ? H : W) * scale, dh = (turned ? W : H) * scale;
          Surface full(dw, dh, pair[1], 4), rect(dw, dh, pair[1], 4), marks(dw, dh, 0x445, 0);
          int x = static_cast<int>(rng() % W), y = static_cast<int>(rng() % H);
          int w = 1 + static_cast<int>(rng() % (W - x)), h = 1 + static_cast<int>(rng() % (H - y));
          SurfaceBlitFull(&s.desc, &full.desc, rotation);
          SurfaceBlitRect(&s.desc, &rect.desc, rotation, x, y, w, h);
          // Which destination pixels come from the rectangle: blit a surface marking it.
          Surface mask(W, H, 0x445, 0);
          for (int v = 0; v < H; ++v)
            for (int u = 0; u < W; ++u)
              PixelWrite(static_cast<uint8_t*>(mask.desc.pixels) + v * mask.desc.pitch + u * 4, 4,
                         u >= x && u < x + w && v >= y && v < y + h ? 0xFFFFFFFFu : 0xFF000000u);
          SurfaceBlit(&mask.desc, &marks.desc, rotation);
          for (int v = 0; v < dh; ++v)
            for (int u = 0; u < dw; ++u) {
              bool inside = marks.At(u, v) == 0xFFFFFFFFu;
              uint32_t fill = PixelRead(std::vector<uint8_t>(4, kFill).data(), PixelBytes(pair[1]));
              ASSERT_EQ(inside ? full.At(u, v) : fill, rect.At(u, v))
                  << std::hex << pair[0] << "->" << pair[1] << std::dec << " turn " << rotation << " scale " << scale
                  << " rect " << x << "," << y << " " << w << "x" << h << " at " << u << "," << v;
            }
          ASSERT_TRUE(rect.CanaryIntact());
        }
}

TEST(Blitters, RectangleAndExceptClampToTheSurface) {
  std::mt19937 rng(3);
  Surface s(10, 6, 0x422, 0);
  s.Randomise(rng);
  Surface full(10, 6, 0x445, 0);
  SurfaceBlitFull(&s.desc, &full.desc, 0);
  struct Case {
    int32_t x, y, w, h;
    int fromX, fromY, toX, toY;  // the part of the full blit written
  } cases[] = {
      {-1, 0, 0, 0, 0, 0, 10, 6},                   // x = -1: the whole surface
      {2, 2, 0, 3, 0, 0, 0, 0},                     // w = 0: nothing
      {2, 2, 3, 0, 0, 0, 0, 0},                     // h = 0: nothing
      {-5, -5, 8, 7, 0, 0, 3, 2},                   // starts above and left
      {7, 4, 100, 100, 7, 4, 10, 6},                // runs past the far edges
      {3, 1, 0x7FFFFFFF, 0x7FFFFFFF, 3, 1, 10, 6},  // x + w past 32 bits
      {12, 1, 4, 4, 0, 0, 0, 0},                    // wholly outside
      {2, 2, -3, 2, 0, 0, 0, 0},                    // negative size
  };
  for (const Case& c : cases) {
    Surface d(10, 6, 0x445, 0);
    SurfaceBlitRect(&s.desc, &d.desc, 0, c.x, c.y, c.w, c.h);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        bool inside = x >= c.fromX && x < c.toX && y >= c.fromY && y < c.toY;
        ASSERT_EQ(inside ? full.At(x, y) : 0xA5A5A5A5u, d.At(x, y)) << c.x << "," << c.y << " at " << x << "," << y;
      }
    ASSERT_TRUE(d.CanaryIntact());
  }
  // Except: everything but the (clamped) rectangle, for every turn.
  for (int rotation = 0; rotation < 4; ++rotation) {
    const struct {
      int32_t x, y, w, h;
    } rects[] = {{3, 2, 4, 2}, {-4, -4, 6, 6}, {8, 5, 50, 50}, {0, 0, 10, 6}, {4, 3, 0x7FFFFFFF, 1}};
    bool turned = rotation & 1;
    Surface ref(turned ? 6 : 10, turned ? 10 : 6, 0x445, 0), marks = ref;
    marks.desc.pixels = marks.bytes.data();
    SurfaceBlitFull(&s.desc, &ref.desc, rotation);
    for (const auto& r : rects) {
      Surface d(turned ? 6 : 10, turned ? 10 : 6, 0x445, 0);
      SurfaceBlitExcept(&s.desc, &d.desc, rotation, r.x, r.y, r.w, r.h);
      Surface mask(10, 6, 0x445, 0);
      int64_t x0 = std::max(0, r.x), y0 = std::max(0, r.y);
      int64_t x1 = std::min<int64_t>(10, int64_t{r.x} + r.w), y1 = std::min<int64_t>(6, int64_t{r.y} + r.h);
      for (int v = 0; v < 6; ++v)
        for (int u = 0; u < 10; ++u)
          PixelWrite(static_cast<uint8_t*>(mask.desc.pixels) + v * 40 + u * 4, 4,
                     u >= x0 && u < x1 && v >= y0 && v < y1 ? 0xFFFFFFFFu : 0xFF000000u);
      SurfaceBlit(&mask.desc, &marks.desc, rotation);
      for (int v = 0; v < d.desc.height; ++v)
        for (int u = 0; u < d.desc.width; ++u) {
          bool excluded = marks.At(u, v) == 0xFFFFFFFFu;
          ASSERT_EQ(excluded ? 0xA5A5A5A5u : ref.At(u, v), d.At(u, v))
              << "turn " << rotation << " rect " << r.x << "," << r.y << " at " << u << "," << v;
        }
      ASSERT_TRUE(d.CanaryIntact());
    }
  }
}

TEST(Blitters, EmptyDestinationBlitsNothing) {
  Surface s(4, 4, 0x422, 0), d(0, 4, 0x445, 0), e(4, 0, 0x445, 0);
  EXPECT_EQ(0, SurfaceBlit(&s.desc, &d.desc, 0));
  EXPECT_EQ(0, SurfaceBlit(&s.desc, &e.desc, 1));
  EXPECT_TRUE(d.CanaryIntact());
  EXPECT_TRUE(e.CanaryIntact());
}

}  // namespace
