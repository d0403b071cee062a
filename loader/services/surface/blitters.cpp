// The blitters: one table of {source type, destination type, rotations, sizes} -> converter,
// tried in order and ending in the general blitter, which handles every pair, rotation and
// scale one pixel at a time through the packing rule.
#include "surface/blitters.h"

#include <string.h>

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

// Rows go 16 pixels at a time after the remainder of the width modulo 16.
template <typename S, typename D, uint32_t (*F)(uint32_t)>
void RowEqual(const uint8_t* src, uint8_t* dst, int n) {
  int i = 0;
  for (int rest = n % 16; i < rest; ++i) Store<D>(dst, i, F(Load<S>(src, i)));
  for (; i < n; i += 16)
    for (int k = 0; k < 16; ++k) Store<D>(dst, i + k, F(Load<S>(src, i + k)));
}
template <typename S, typename D, uint32_t (*F)(uint32_t)>
void RowDouble(const uint8_t* src, uint8_t* dst, int n) {
  int i = 0;
  for (int rest = n % 16; i < rest; ++i) {
    uint32_t v = F(Load<S>(src, i));
    Store<D>(dst, 2 * i, v);
    Store<D>(dst, 2 * i + 1, v);
  }
  for (; i < n; i += 16)
    for (int k = 0; k < 16; ++k) {
      uint32_t v = F(Load<S>(src, i + k));
      Store<D>(dst, 2 * (i + k), v);
      Store<D>(dst, 2 * (i + k) + 1, v);
    }
}

// Unrotated, equal or doubled: a doubled row is converted once and copied to the row below.
template <typename S, typename D, uint32_t (*F)(uint32_t)>
void ConvertPlain(const SurfaceDesc* s, const SurfaceDesc* d, int, int doubled) {
  const uint8_t* src = Bytes(s->pixels);
  uint8_t* dst = Bytes(d->pixels);
  for (int y = 0; y < s->height; ++y, src += s->pitch, dst += d->pitch) {
    if (!doubled) {
      RowEqual<S, D, F>(src, dst, s->width);
      continue;
    }
    RowDouble<S, D, F>(src, dst, s->width);
    memcpy(dst + d->pitch, dst, 2 * static_cast<size_t>(s->width) * sizeof(D));
    dst += d->pitch;
  }
}

// 5-6-5 onto 5-5-5-1 two pixels a word when every row starts on a word; an odd last pixel
// alone.
void Convert565To5551(const SurfaceDesc* s, const SurfaceDesc* d, int rotation, int doubled) {
  bool words = !doubled && s->pitch % 4 == 0 && d->pitch % 4 == 0 &&
               reinterpret_cast<uintptr_t>(s->pixels) % 4 == 0 && reinterpret_cast<uintptr_t>(d->pixels) % 4 == 0;
  if (!words) {
    ConvertPlain<uint16_t, uint16_t, From565To5551>(s, d, rotation, doubled);
    return;
  }
  const uint8_t* src = Bytes(s->pixels);
  uint8_t* dst = Bytes(d->pixels);
  int pairs = s->width / 2;
  for (int y = 0; y < s->height; ++y, src += s->pitch, dst += d->pitch) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(src);
    uint32_t* out = reinterpret_cast<uint32_t*>(dst);
    for (int i = 0; i < pairs; ++i) out[i] = (in[i] & 0xFFC0FFC0u) | (in[i] & 0x001F001Fu) << 1;
    if (s->width & 1) Store<uint16_t>(dst, s->width - 1, From565To5551(Load<uint16_t>(src, s->width - 1)));
  }
}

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

// 5-6-5 onto 8-8-8-8 turned, equal size after the turn. The destination goes in square tiles
// so that the source rows a tile reads stay in the cache while it is written.
template <uint32_t (*F)(uint32_t)>
void ConvertRotated(const SurfaceDesc* s, const SurfaceDesc* d, int rotation, int) {
  constexpr int kTile = 32;
  Walk w = WalkFor(s, rotation);
  for (int ty = 0; ty < d->height; ty += kTile)
    for (int tx = 0; tx < d->width; tx += kTile) {
      int rows = d->height - ty < kTile ? d->height - ty : kTile;
      int columns = d->width - tx < kTile ? d->width - tx : kTile;
      for (int y = ty; y < ty + rows; ++y) {
        const uint8_t* p = w.start + y * w.perRow + tx * w.along;
        uint8_t* dst = Bytes(d->pixels) + static_cast<intptr_t>(y) * d->pitch + tx * 4;
        int x = 0;
        for (int rest = columns % 16; x < rest; ++x, p += w.along) Store<uint32_t>(dst, x, F(Load<uint16_t>(p, 0)));
        for (; x < columns; x += 16)
          for (int k = 0; k < 16; ++k, p += w.along) Store<uint32_t>(dst, x + k, F(Load<uint16_t>(p, 0)));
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
};

const BlitRow kBlitRows[] = {
    {PixelRGB565, PixelXRGB8888, kTurn0, kSizeEqual | kSizeDouble, ConvertPlain<uint16_t, uint32_t, From565To445>},
    {PixelRGB565, PixelXBGR8888, kTurn0, kSizeEqual | kSizeDouble, ConvertPlain<uint16_t, uint32_t, From565To845>},
    {PixelXBGR8888, PixelRGB565, kTurn0, kSizeEqual | kSizeDouble, ConvertPlain<uint32_t, uint16_t, From845To565>},
    {PixelRGB565, PixelXRGB8888, kTurns123, kSizeEqual, ConvertRotated<From565To445>},
    {PixelRGB565, PixelXBGR8888, kTurns123, kSizeEqual, ConvertRotated<From565To845>},
    {PixelXRGB8888, PixelRGB565, kTurn0, kSizeEqual | kSizeDouble, ConvertPlain<uint32_t, uint16_t, From445To565>},
    {PixelXRGB8888, PixelRGBA5551, kTurn0, kSizeEqual | kSizeDouble, ConvertPlain<uint32_t, uint16_t, From445To5551>},
    {PixelRGB565, PixelRGBA5551, kTurn0, kSizeEqual | kSizeDouble, Convert565To5551},
    {kAnyType, kAnyType, kTurnsAll, kSizeAny, General},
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
    if (row.source == s->type && row.destination == d->type && (row.rotations >> rotation & 1) && (row.sizes & size))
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
  if (PixelConvert(&sub, &dsub, rotation)) SurfaceBlit(&sub, &dsub, rotation);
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
