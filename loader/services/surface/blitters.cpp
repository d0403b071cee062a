// The blitters: one table of {source type, destination type, rotations, sizes} -> converter,
// tried in order and ending in the general blitter, which handles every pair, rotation and
// scale one pixel at a time through the packing rule.
#include "surface/blitters.h"

#include <string.h>

#include "arch_cpu.h"
#include "host/host_traits.h"

#include "surface/pixel_types.h"

namespace {

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Rotations other than 0, 1 and 2 walk as a quarter turn anticlockwise.
int Rotation(int rotation) { return rotation >= 0 && rotation <= 2 ? rotation : 3; }

// ---- One pixel of each converter, exactly unpack-then-pack ----
uint32_t From565To445(uint32_t v) { return (v & 0xF800) << 8 | (v & 0x7E0) << 5 | (v & 0x1F) << 3 | 0xFF000000u; }
uint32_t From565To845(uint32_t v) { return (v & 0x1F) << 19 | (v & 0x7E0) << 5 | (v & 0xF800) >> 8 | 0xFF000000u; }
uint32_t From845To565(uint32_t v) { return (v & 0xF8) << 8 | (v & 0xFC00) >> 5 | ((v >> 16) & 0xF8) >> 3; }
uint32_t From445To565(uint32_t v) { return ((v >> 8) & 0xF800) | (v & 0xFC00) >> 5 | (v & 0xF8) >> 3; }
uint32_t From445To5551(uint32_t v) { return ((v >> 8) & 0xF800) | (v & 0xF800) >> 5 | (v & 0xF8) >> 2; }
uint32_t From565To5551(uint32_t v) { return (v & 0xFFC0) | (v & 0x1F) << 1; }

template <typename T>
T Load(const uint8_t* row, int i) {
  T v;
  memcpy(&v, row + i * sizeof(T), sizeof(T));
  return v;
}
template <typename T>
void Store(uint8_t* row, int i, uint32_t v) {
  T t = static_cast<T>(v);
  memcpy(row + i * sizeof(T), &t, sizeof(T));
}
// A 32-bit word at any address (the first of two 16-bit pixels in its low half).
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
void PutWord(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// The loops that walk a row are functions of their own, each aligned to at least its size, so
// that none of them straddles a 4 KB page wherever the link puts it: an emulator translating
// the code cannot chain a loop's blocks across a page, which halved a row's speed in one link
// of the same code and not in another.
#define N7Q_HOT_ROW __attribute__((noinline, aligned(1024)))

// step(i) for i in [0, n): the remainder of n modulo 8 first, then 8 at a time.
template <typename Step>
inline void Unrolled(int n, Step step) {
  int i = 0;
  for (int rest = n % 8; i < rest; ++i) step(i);
  for (; i < n; i += 8) {
    step(i), step(i + 1), step(i + 2), step(i + 3);
    step(i + 4), step(i + 5), step(i + 6), step(i + 7);
  }
}

// Two 5-6-5 pixels of one word onto 8-8-8-8 (0x445, or 0x845 with red and blue exchanged):
// the low halves of both results are made in one word, the high halves in another, then
// each result takes its half of each. Exactly From565To445 / From565To845 of each pixel.
template <bool kRedHigh>
inline void Pair565To8888(uint32_t w, uint32_t* first, uint32_t* second) {
  uint32_t green = (w << 5) & 0xFC00FC00u, red = (w >> 8) & 0x00F800F8u, blue = (w << 3) & 0x00F800F8u;
  uint32_t low = green | (kRedHigh ? blue : red), high = (kRedHigh ? red : blue) | 0xFF00FF00u;
  *first = ArchJoinLowHalves(low, high);
  *second = ArchJoinHighHalves(high, low);
}
template <bool kRedHigh>
inline uint32_t One565To8888(uint32_t v) {
  return kRedHigh ? From565To445(v) : From565To845(v);
}

// 5-6-5 rows onto 8-8-8-8, two source pixels a word, 16 pixels a step; a doubled row writes
// each result twice. An odd last pixel goes alone.
template <bool kRedHigh, bool kDoubled>
N7Q_HOT_ROW void Row565To8888(const uint8_t* src, uint8_t* dst, int n) {
  constexpr int kOut = kDoubled ? 16 : 8;  // destination bytes per source pair
  Unrolled(n / 2, [src, dst](int i) {
    uint32_t a, b;
    Pair565To8888<kRedHigh>(Word(src + 4 * i), &a, &b);
    uint8_t* out = dst + kOut * i;
    PutWord(out, a);
    if (kDoubled) PutWord(out + 4, a);
    PutWord(out + kOut / 2, b);
    if (kDoubled) PutWord(out + kOut / 2 + 4, b);
  });
  if (n & 1) {
    uint32_t v = One565To8888<kRedHigh>(Load<uint16_t>(src, n - 1));
    Store<uint32_t>(dst, kDoubled ? 2 * (n - 1) : n - 1, v);
    if (kDoubled) Store<uint32_t>(dst, 2 * n - 1, v);
  }
}

// The same with the CPU's vector unit, 16 pixels a block; the rest of the row by words.
template <bool kRedHigh>
N7Q_HOT_ROW void Row565To8888Vector(const uint8_t* src, uint8_t* dst, int n) {
  int blocks = n / 16, done = 16 * blocks;
  ArchBlocks565To8888<kRedHigh>(src, dst, static_cast<uint32_t>(blocks));
  Row565To8888<kRedHigh, false>(src + 2 * done, dst + 4 * done, n - done);
}

// 32-bit rows onto a 16-bit type: two results a word; a doubled row writes each result in
// both halves of a word.
template <uint32_t (*F)(uint32_t), bool kDoubled>
N7Q_HOT_ROW void RowTo16(const uint8_t* src, uint8_t* dst, int n) {
  if (kDoubled) {
    Unrolled(n, [src, dst](int i) { PutWord(dst + 4 * i, F(Word(src + 4 * i)) * 0x10001u); });
    return;
  }
  Unrolled(n / 2, [src, dst](int i) { PutWord(dst + 4 * i, F(Word(src + 8 * i)) | F(Word(src + 8 * i + 4)) << 16); });
  if (n & 1) Store<uint16_t>(dst, n - 1, F(Load<uint32_t>(src, n - 1)));
}

// 5-6-5 onto 5-5-5-1 two pixels a word (mask 0xFFC0FFC0, blue bits shifted left by one).
inline uint32_t Words565To5551(uint32_t w) { return (w & 0xFFC0FFC0u) | (w & 0x001F001Fu) << 1; }
template <bool kDoubled>
N7Q_HOT_ROW void Row565To5551(const uint8_t* src, uint8_t* dst, int n) {
  Unrolled(n / 2, [src, dst](int i) {
    uint32_t v = Words565To5551(Word(src + 4 * i));
    if (!kDoubled) {
      PutWord(dst + 4 * i, v);
      return;
    }
    PutWord(dst + 8 * i, (v & 0xFFFF) * 0x10001u);
    PutWord(dst + 8 * i + 4, (v >> 16) * 0x10001u);
  });
  if (n & 1) {
    uint32_t v = From565To5551(Load<uint16_t>(src, n - 1));
    if (kDoubled)
      PutWord(dst + 4 * (n - 1), v * 0x10001u);
    else
      Store<uint16_t>(dst, n - 1, v);
  }
}

// The same with the CPU's vector unit, 32 pixels a block; the rest of the row by words.
N7Q_HOT_ROW void Row565To5551Vector(const uint8_t* src, uint8_t* dst, int n) {
  int blocks = n / 32, done = 32 * blocks;
  ArchBlocks565To5551(src, dst, static_cast<uint32_t>(blocks));
  Row565To5551<false>(src + 2 * done, dst + 2 * done, n - done);
}

using RowConverter = void (*)(const uint8_t* src, uint8_t* dst, int width);

// Unrolled, equal or doubled: a doubled row is converted once and copied to the row below.
// With kJoinRows, equal surfaces whose rows both end where the next begins are one long row
// (under qemu-arm it measured faster for 5-6-5 onto 5-5-5-1, slower for the 8-8-8-8 results).
template <RowConverter kEqual, RowConverter kDouble, int kDestinationBytes, bool kJoinRows = false>
__attribute__((aligned(256))) void ConvertPlain(const SurfaceDesc* s, const SurfaceDesc* d, int, int doubled) {
  const uint8_t* src = Bytes(s->pixels);
  uint8_t* dst = Bytes(d->pixels);
  int64_t pixels = int64_t{s->width} * s->height;
  if (kJoinRows && !doubled && s->pitch == s->width * PixelBytes(s->type) &&
      d->pitch == s->width * kDestinationBytes && pixels * kDestinationBytes <= INT32_MAX) {
    kEqual(src, dst, static_cast<int>(pixels));
    return;
  }
  for (int y = 0; y < s->height; ++y, src += s->pitch, dst += d->pitch) {
    if (!doubled) {
      kEqual(src, dst, s->width);
      continue;
    }
    kDouble(src, dst, s->width);
    memcpy(dst + d->pitch, dst, 2 * static_cast<size_t>(s->width) * kDestinationBytes);
    dst += d->pitch;
  }
}
template <bool kRedHigh>
constexpr auto kPlain565To8888 = ConvertPlain<Row565To8888<kRedHigh, false>, Row565To8888<kRedHigh, true>, 4>;
template <bool kRedHigh>
constexpr auto kVector565To8888 =
    ConvertPlain<Row565To8888Vector<kRedHigh>, Row565To8888<kRedHigh, true>, 4>;
template <uint32_t (*F)(uint32_t)>
constexpr auto kPlainTo16 = ConvertPlain<RowTo16<F, false>, RowTo16<F, true>, 2, true>;
constexpr auto kPlain565To5551 = ConvertPlain<Row565To5551<false>, Row565To5551<true>, 2, true>;
constexpr auto kVector565To5551 = ConvertPlain<Row565To5551Vector, Row565To5551<true>, 2, true>;

// The walk through the source for one rotation: where a destination row starts, the step
// along it and the step to the next row, in bytes, and the source extents they cover.
struct Walk {
  const uint8_t* start;
  intptr_t along, perRow;
  int32_t extentAlong, extentRows;
};
Walk WalkFor(const SurfaceDesc* s, int rotation) {
  const uint8_t* p = Bytes(s->pixels);
  intptr_t bs = PixelBytes(s->type), pitch = s->pitch;
  intptr_t lastRow = static_cast<intptr_t>(s->height - 1) * pitch, lastColumn = (s->width - 1) * bs;
  switch (Rotation(rotation)) {
    case 0:
      return {p, bs, pitch, s->width, s->height};
    case 1:
      return {p + lastRow, -pitch, bs, s->height, s->width};
    case 2:
      return {p + lastRow + lastColumn, -bs, -pitch, s->width, s->height};
    default:
      return {p + lastColumn, pitch, -bs, s->height, s->width};
  }
}

// Two neighbouring destination rows of a quarter turn from words of two source pixels a
// step apart: the low half goes to the top row when kLowFirst, else to the row below.
template <bool kRedHigh, bool kLowFirst>
N7Q_HOT_ROW void RowPairTurned(const uint8_t* pair, intptr_t along, uint8_t* top, uint8_t* below, int columns) {
  Unrolled(columns, [pair, top, below, along](int x) {
    uint32_t a, b;
    Pair565To8888<kRedHigh>(Word(pair + x * along), &a, &b);
    PutWord(top + 4 * x, kLowFirst ? a : b);
    PutWord(below + 4 * x, kLowFirst ? b : a);
  });
}

// One destination row of a half turn: destination pixel x is the source pixel 2x bytes
// before p; the word below x holds x + 1 in its low half and x in its high half.
template <bool kRedHigh>
N7Q_HOT_ROW void RowHalfTurned(const uint8_t* p, uint8_t* dst, int width) {
  Unrolled(width / 2, [p, dst](int i) {
    uint32_t a, b;
    Pair565To8888<kRedHigh>(Word(p - 4 * i - 2), &a, &b);
    PutWord(dst + 8 * i, b);
    PutWord(dst + 8 * i + 4, a);
  });
  if (width & 1) Store<uint32_t>(dst, width - 1, One565To8888<kRedHigh>(Load<uint16_t>(p - 2 * (width - 1), 0)));
}

// 5-6-5 onto 8-8-8-8 turned, equal size after the turn. A half turn reads each source row
// backwards, two pixels a word. A quarter turn reads source columns: two neighbouring
// destination rows read neighbouring source pixels, so they are written together, a word of
// two pixels at a time, in square tiles so that the source rows a tile reads stay in the cache
// while it is written.
template <bool kRedHigh>
N7Q_HOT_ROW void ConvertRotated(const SurfaceDesc* s, const SurfaceDesc* d, int rotation, int) {
  Walk w = WalkFor(s, rotation);
  uint8_t* pixels = Bytes(d->pixels);
  if (Rotation(rotation) == 2) {
    for (int y = 0; y < d->height; ++y) {
      RowHalfTurned<kRedHigh>(w.start + static_cast<intptr_t>(y) * w.perRow,
                              pixels + static_cast<intptr_t>(y) * d->pitch, d->width);
    }
    return;
  }
  constexpr int kTile = 32;
  // perRow is +2 (a quarter turn clockwise: row y + 1 is the higher half) or -2.
  const bool lowFirst = w.perRow > 0;
  for (int ty = 0; ty < d->height; ty += kTile)
    for (int tx = 0; tx < d->width; tx += kTile) {
      int rows = d->height - ty < kTile ? d->height - ty : kTile;
      int columns = d->width - tx < kTile ? d->width - tx : kTile;
      int y = ty;
      for (; y + 1 < ty + rows; y += 2) {
        const uint8_t* p = w.start + y * w.perRow + tx * w.along;
        const uint8_t* pair = lowFirst ? p : p + w.perRow;
        uint8_t* top = pixels + static_cast<intptr_t>(y) * d->pitch + tx * 4;
        if (lowFirst)
          RowPairTurned<kRedHigh, true>(pair, w.along, top, top + d->pitch, columns);
        else
          RowPairTurned<kRedHigh, false>(pair, w.along, top, top + d->pitch, columns);
      }
      if (y < ty + rows) {
        const uint8_t* p = w.start + y * w.perRow + tx * w.along;
        uint8_t* dst = pixels + static_cast<intptr_t>(y) * d->pitch + tx * 4;
        intptr_t along = w.along;
        Unrolled(columns, [p, dst, along](int x) {
          Store<uint32_t>(dst, x, One565To8888<kRedHigh>(Load<uint16_t>(p + x * along, 0)));
        });
      }
    }
}

void General(const SurfaceDesc* s, const SurfaceDesc* d, int rotation, int) { SurfaceBlit(s, d, rotation); }

using Converter = void (*)(const SurfaceDesc* s, const SurfaceDesc* d, int rotation, int doubled);
enum : uint8_t { kSizeEqual = 1, kSizeDouble = 2, kSizeAny = 4 };
enum : uint8_t { kTurn0 = 1, kTurns123 = 14, kTurnsAll = 15 };
enum : uint32_t { kAnyType = 0 };

struct BlitRow {
  uint32_t source, destination;  // kAnyType matches every type
  uint8_t rotations;             // bit r: BlitRotation r
  uint8_t sizes;                 // equal after the turn, exactly twice, or any
  Converter convert;
  uint32_t cpu;                  // BlitCpu bits the converter needs
};

// What the CPU offers beyond the build's base; rows that need more are passed over.
uint32_t cpuFeatures = 0;

const BlitRow kBlitRows[] = {
    {PixelRGB565, PixelXRGB8888, kTurn0, kSizeEqual, kVector565To8888<true>, kBlitCpuVector},
    {PixelRGB565, PixelXBGR8888, kTurn0, kSizeEqual, kVector565To8888<false>, kBlitCpuVector},
    {PixelRGB565, PixelXRGB8888, kTurn0, kSizeEqual | kSizeDouble, kPlain565To8888<true>, 0},
    {PixelRGB565, PixelXBGR8888, kTurn0, kSizeEqual | kSizeDouble, kPlain565To8888<false>, 0},
    {PixelXBGR8888, PixelRGB565, kTurn0, kSizeEqual | kSizeDouble, kPlainTo16<From845To565>, 0},
    {PixelRGB565, PixelXRGB8888, kTurns123, kSizeEqual, ConvertRotated<true>, 0},
    {PixelRGB565, PixelXBGR8888, kTurns123, kSizeEqual, ConvertRotated<false>, 0},
    {PixelXRGB8888, PixelRGB565, kTurn0, kSizeEqual | kSizeDouble, kPlainTo16<From445To565>, 0},
    {PixelXRGB8888, PixelRGBA5551, kTurn0, kSizeEqual | kSizeDouble, kPlainTo16<From445To5551>, 0},
    {PixelRGB565, PixelRGBA5551, kTurn0, kSizeEqual, kVector565To5551, kBlitCpuVector},
    {PixelRGB565, PixelRGBA5551, kTurn0, kSizeEqual | kSizeDouble, kPlain565To5551, 0},
    {kAnyType, kAnyType, kTurnsAll, kSizeAny, General, 0},
};
constexpr int kGeneralRow = sizeof kBlitRows / sizeof kBlitRows[0] - 1;

// The size rule the two surfaces meet: equal after the turn, exactly twice, else none.
uint8_t SizeRule(const SurfaceDesc* s, const SurfaceDesc* d, int rotation) {
  bool turned = rotation == 1 || rotation == 3;
  int64_t w = turned ? s->height : s->width, h = turned ? s->width : s->height;
  if (d->width == w && d->height == h) return kSizeEqual;
  if (d->width == 2 * w && d->height == 2 * h) return kSizeDouble;
  return 0;
}

int RowFor(const SurfaceDesc* s, const SurfaceDesc* d, int rotation) {
  if (rotation < 0 || rotation > 3 || !s->pixels || !d->pixels) return kGeneralRow;
  uint8_t size = SizeRule(s, d, rotation);
  for (int i = 0; i < kGeneralRow; ++i) {
    const BlitRow& row = kBlitRows[i];
    if (row.source == static_cast<uint32_t>(s->type) && row.destination == static_cast<uint32_t>(d->type) &&
        (row.rotations >> rotation & 1) && (row.sizes & size) && (row.cpu & cpuFeatures) == row.cpu)
      return i;
  }
  return kGeneralRow;
}

}  // namespace

int BlitRowFor(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation) {
  int row = RowFor(source, destination, rotation);
  return row == kGeneralRow ? -1 : row;
}
int BlitRowCount() { return kGeneralRow + 1; }
void BlitCpuSet(uint32_t features) { cpuFeatures = features; }

int SurfaceBlit(const SurfaceDesc* s, const SurfaceDesc* d, int rotation) {
  int bs = PixelBytes(s->type), bd = PixelBytes(d->type);
  if (d->width <= 0 || d->height <= 0 || s->width <= 0 || s->height <= 0 || !bs || !bd) return 0;
  if (!s->pixels || !d->pixels) return 0;
  if (s->type == d->type && rotation == 0 && s->width == d->width && s->height == d->height) {
    size_t row = static_cast<size_t>(s->width) * bs;
    if (s->pitch == d->pitch && static_cast<size_t>(s->pitch) == row) {
      memcpy(d->pixels, s->pixels, row * s->height);
      return 0;
    }
    const uint8_t* src = Bytes(s->pixels);
    uint8_t* dst = Bytes(d->pixels);
    for (int y = 0; y < s->height; ++y, src += s->pitch, dst += d->pitch) memcpy(dst, src, row);
    return 0;
  }
  Walk w = WalkFor(s, rotation);
  // 16.16 steps rounded up; the index is clamped to the last source column and row.
  uint64_t stepX = (d->width - 1 + (static_cast<uint64_t>(w.extentAlong) << 16)) / d->width;
  uint64_t stepY = (d->height - 1 + (static_cast<uint64_t>(w.extentRows) << 16)) / d->height;
  uint8_t* dstRow = Bytes(d->pixels);
  for (int y = 0; y < d->height; ++y, dstRow += d->pitch) {
    uint64_t rowIndex = (y * stepY) >> 16;
    if (rowIndex >= static_cast<uint64_t>(w.extentRows)) rowIndex = w.extentRows - 1;
    const uint8_t* src = w.start + static_cast<intptr_t>(rowIndex) * w.perRow;
    uint64_t acc = 0;
    uint8_t* dst = dstRow;
    for (int x = 0; x < d->width; ++x, acc += stepX, dst += bd) {
      uint64_t index = acc >> 16;
      if (index >= static_cast<uint64_t>(w.extentAlong)) index = w.extentAlong - 1;
      uint8_t r = 0, g = 0, b = 0;
      PixelUnpack(s->type, PixelRead(src + static_cast<intptr_t>(index) * w.along, bs), &r, &g, &b);
      PixelWrite(dst, bd, PixelPack(d->type, r, g, b));
    }
  }
  return 0;
}

int PixelConvert(const SurfaceDesc* s, const SurfaceDesc* d, int rotation) {
  int row = RowFor(s, d, rotation);
  if (row == kGeneralRow) return 1;
  kBlitRows[row].convert(s, d, rotation, SizeRule(s, d, rotation) == kSizeDouble);
  return 0;
}

void SurfaceBlitFull(const SurfaceDesc* s, const SurfaceDesc* d, int rotation) {
  if (auto rotateBlit = HostTraitsGet()->rotateBlit) {
    if (rotateBlit(s, d, rotation)) SurfaceBlit(s, d, rotation);
    return;
  }
  int row = RowFor(s, d, rotation);
  kBlitRows[row].convert(s, d, rotation, SizeRule(s, d, rotation) == kSizeDouble);
}

void SurfaceBlitRect(const SurfaceDesc* s, const SurfaceDesc* d, int rotation, int32_t x, int32_t y, int32_t w,
                     int32_t h) {
  if (x == -1) {
    SurfaceBlitFull(s, d, rotation);
    return;
  }
  int64_t x0 = Clamp(x, 0, s->width), y0 = Clamp(y, 0, s->height);
  int64_t x1 = Clamp(int64_t{x} + w, x0, s->width), y1 = Clamp(int64_t{y} + h, y0, s->height);
  if (x1 == x0 || y1 == y0 || !s->pixels || !d->pixels) return;
  int bs = PixelBytes(s->type), bd = PixelBytes(d->type);
  SurfaceDesc sub = {static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0), s->pitch, s->type,
                     Bytes(s->pixels) + y0 * s->pitch + x0 * bs};
  // The rectangle's image under the turn, in the turned source's coordinates.
  int64_t W = s->width, H = s->height, column, row, width = sub.width, height = sub.height;
  int turn = Rotation(rotation);
  switch (turn) {
    case 0:
      column = x0, row = y0;
      break;
    case 1:
      column = H - y1, row = x0, width = sub.height, height = sub.width;
      break;
    case 2:
      column = W - x1, row = H - y1;
      break;
    default:
      column = y0, row = W - x1, width = sub.height, height = sub.width;
      break;
  }
  // A destination exactly twice the turned source gets the rectangle at twice the place and
  // size, as the full blit puts it.
  bool turned = turn == 1 || turn == 3;
  int64_t scale = d->width == 2 * (turned ? H : W) && d->height == 2 * (turned ? W : H) ? 2 : 1;
  column *= scale, row *= scale, width *= scale, height *= scale;
  int64_t c1 = Clamp(column + width, 0, d->width), r1 = Clamp(row + height, 0, d->height);
  column = Clamp(column, 0, d->width), row = Clamp(row, 0, d->height);
  if (c1 <= column || r1 <= row) return;
  SurfaceDesc dsub = {static_cast<int32_t>(c1 - column), static_cast<int32_t>(r1 - row), d->pitch, d->type,
                      Bytes(d->pixels) + row * d->pitch + column * bd};
  SurfaceBlitFull(&sub, &dsub, rotation);
}

void SurfaceBlitExcept(const SurfaceDesc* s, const SurfaceDesc* d, int rotation, int32_t x, int32_t y, int32_t w,
                       int32_t h) {
  int32_t W = s->width, H = s->height;
  int32_t x0 = static_cast<int32_t>(Clamp(x, 0, W)), y0 = static_cast<int32_t>(Clamp(y, 0, H));
  int32_t x1 = static_cast<int32_t>(Clamp(int64_t{x} + w, x0, W));
  int32_t y1 = static_cast<int32_t>(Clamp(int64_t{y} + h, y0, H));
  SurfaceBlitRect(s, d, rotation, 0, 0, x0, H);
  SurfaceBlitRect(s, d, rotation, x1, 0, W - x1, H);
  SurfaceBlitRect(s, d, rotation, x0, 0, x1 - x0, y0);
  SurfaceBlitRect(s, d, rotation, x0, y1, x1 - x0, H - y1);
}
