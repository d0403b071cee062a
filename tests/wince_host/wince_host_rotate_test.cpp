// The display's quarter-turn copies against the mapping written out pixel by pixel, their
// refusals, and the full blit offering its work to them before the general blitter.

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "host/host_surface.h"
#include "display/rotate_blit.h"
#include "program/wince_traits.h"

// The shared full blit (the Surface module's present step runs it).
void SurfaceBlitFull(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation);

namespace {

// Set to zero by the test that installs the counting copy.
int rotate_calls = 0;

// Counts the offers, then copies as the display does.
int CountedRotateBlit(const SurfaceDesc* s, const SurfaceDesc* d, int turns) {
  ++rotate_calls;
  return RotateBlit(s, d, turns);
}

// Fills each new buffer, so a byte that no longer holds it was written to.
constexpr uint8_t kCanary = 0xA5;

// The descriptor points into the vector's own buffer. Returning a Surface by value keeps that
// pointer good, because moving a vector hands its buffer over; a copied Surface would still
// describe the original's pixels.
struct Surface {
  std::vector<uint8_t> bytes;
  SurfaceDesc desc;
  // pad bytes after each row: what a blit must leave alone.
  Surface(int w, int h, int32_t type, int pad) : bytes(size_t((w * (type == PixelRGB565 ? 2 : 4) + pad) * h), kCanary) {
    // The pitch counts bytes, not pixels: 17 pixels of 16 bits with 6 bytes of padding make 40.
    desc = {w, h, w * (type == PixelRGB565 ? 2 : 4) + pad, type, bytes.data()};
  }
  uint32_t At(int x, int y) const {
    uint32_t v = 0;
    // A 16-bit pixel fills only the low half on a little-endian machine, and the zeroed upper half
    // lets it compare directly with Expected().
    memcpy(&v, bytes.data() + y * desc.pitch + x * (desc.type == PixelRGB565 ? 2 : 4), desc.type == PixelRGB565 ? 2 : 4);
    return v;
  }
};

// Depends on both coordinates, so a pixel that lands in the wrong place shows. The sum is cut to
// 16 bits: (0,0) gives 0x20B62, kept as 0x0B62.
uint16_t Source565(int x, int y) { return static_cast<uint16_t>(0x9E37 * (x + 1) + 0x79B9 * (y + 3)); }

Surface Filled(int w, int h) {
  Surface s(w, h, PixelRGB565, 6);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint16_t v = Source565(x, y);
      memcpy(s.bytes.data() + y * s.desc.pitch + x * 2, &v, 2);
    }
  }
  return s;
}

uint32_t Expected(uint16_t v, int32_t type) {
  if (type == PixelRGB565) return v;
  // Each channel moves to the top of its byte and the freed low bits stay zero. For 0x0B62, red 1,
  // green 27 and blue 2 become 0xFF086C10.
  uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
  return 0xFF000000u | r << 19 | g << 10 | b << 3;
}

struct Size {
  int width, height;
};
// None is square, so swapped dimensions cannot go unnoticed; 33x1 turns a single row into a single
// column.
const Size kSizes[] = {{3, 5}, {17, 2}, {33, 1}};
const int32_t kTargets[] = {PixelRGB565, PixelXRGB8888};

TEST(RotateBlitTest, BothTurnsMapEveryPixelAndLeaveThePaddingAlone) {
  for (Size size : kSizes) {
    for (int32_t target : kTargets) {
      for (int turns : {1, 3}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " to 0x" << std::hex << target << " turns "
                                        << turns);
        Surface s = Filled(size.width, size.height);
        Surface d(size.height, size.width, target, 4);
        ASSERT_EQ(RotateBlit(&s.desc, &d.desc, turns), 0);
        for (int y = 0; y < size.height; ++y) {
          for (int x = 0; x < size.width; ++x) {
            // For a 3x5 source the target is 5x3: source pixel (0,0) goes to (4,0) with one turn
            // and to (0,2) with three.
            int dx = turns == 1 ? d.desc.width - 1 - y : y;
            int dy = turns == 1 ? x : d.desc.height - 1 - x;
            ASSERT_EQ(d.At(dx, dy), Expected(Source565(x, y), target)) << "source " << x << "," << y;
          }
        }
        int row_bytes = d.desc.width * (target == PixelRGB565 ? 2 : 4);
        for (int y = 0; y < d.desc.height; ++y) {
          for (int i = row_bytes; i < d.desc.pitch; ++i) ASSERT_EQ(d.bytes[size_t(y * d.desc.pitch + i)], kCanary);
        }
      }
    }
  }
}

TEST(RotateBlitTest, RefusesWhatItDoesNotHandleAndWritesNothing) {
  struct Row {
    const char* what;
    int32_t source, destination;
    int sw, sh, dw, dh, turns;
  };
  // Each row spoils one thing about a copy that would otherwise be accepted: a format, the turn or
  // the size.
  const Row kRows[] = {
      {"source not 0x422", PixelXRGB8888, PixelRGB565, 10, 20, 20, 10, 1},
      {"source 0x822", PixelBGR565, PixelRGB565, 10, 20, 20, 10, 1},
      {"destination 0x845", PixelRGB565, PixelXBGR8888, 10, 20, 20, 10, 1},
      {"destination 0x426", PixelRGB565, PixelRGBA5551, 10, 20, 20, 10, 3},
      {"no turn", PixelRGB565, PixelRGB565, 10, 20, 20, 10, 0},
      {"half turn", PixelRGB565, PixelRGB565, 10, 20, 20, 10, 2},
      {"unturned size", PixelRGB565, PixelRGB565, 10, 20, 10, 20, 1},
      {"doubled size", PixelRGB565, PixelRGB565, 10, 20, 40, 20, 3},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    Surface s(row.sw, row.sh, row.source, 0);
    Surface d(row.dw, row.dh, row.destination, 0);
    EXPECT_EQ(RotateBlit(&s.desc, &d.desc, row.turns), 1);
    // The refusal must come before the first write, so the whole target still holds its fill.
    for (uint8_t b : d.bytes) ASSERT_EQ(b, kCanary);
  }
  Surface s(10, 20, PixelRGB565, 0), d(20, 10, PixelRGB565, 0);
  // The same dimensions as in the refused rows are accepted here, so those refusals were not due
  // to the size of the surfaces.
  EXPECT_EQ(RotateBlit(&s.desc, &d.desc, 1), 0) << "10x20 into 20x10";
  SurfaceDesc none = s.desc;
  none.pixels = nullptr;
  EXPECT_EQ(RotateBlit(&none, &d.desc, 1), 1);
}

TEST(RotateBlitTest, TheFullBlitOffersQuarterTurnsFirstAndFallsBackToTheGeneralBlitter) {
  Surface s = Filled(17, 2);
  Surface d(2, 17, PixelXRGB8888, 0);
  ASSERT_EQ(wince_traits.rotateBlit, &RotateBlit) << "the display's rotating copy is offered";
  wince_traits.rotateBlit = CountedRotateBlit;
  rotate_calls = 0;
  SurfaceBlitFull(&s.desc, &d.desc, 3);
  EXPECT_EQ(rotate_calls, 1);
  // With three turns, source (0,0) lands in the last of the 17 rows.
  EXPECT_EQ(d.At(0, 16), Expected(Source565(0, 0), PixelXRGB8888));
  // Not handled (a 0x845 destination): the general blitter gives the same picture.
  Surface g(2, 17, PixelXBGR8888, 0);
  SurfaceBlitFull(&s.desc, &g.desc, 1);
  // The copy was offered the work again and refused it, so the picture checked below comes from
  // the general blitter.
  EXPECT_EQ(rotate_calls, 2);
  uint16_t v = Source565(0, 0);
  // Blue takes the place red has in Expected(): 0x0B62 becomes 0xFF106C08.
  uint32_t bgr = 0xFF000000u | uint32_t(v & 0x1F) << 19 | uint32_t((v >> 5) & 0x3F) << 10 | uint32_t(v >> 11) << 3;
  EXPECT_EQ(g.At(1, 0), bgr);
  // The traits are shared with the rest of the program. The checks after the swap are EXPECTs, so
  // a failing one does not skip this line.
  wince_traits.rotateBlit = RotateBlit;
}

}  // namespace
