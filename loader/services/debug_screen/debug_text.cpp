// Debug text drawing. A backquote and one letter inside a text change how the rest of it is
// drawn: `1 colour mode with white; `a colour mode and opaque cells (8 rows, background
// black); `i inverse glyphs (background in the colour, the glyph black); `s exclusive-or
// with the colour while colour mode is off; `xRRGGBB colour mode with that colour. A
// backquote before any other character is drawn as itself.
#include "debug_screen/debug_text.h"

#include "debug/debug_module.h"
#include "error_state.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"

namespace {

enum : int {
  kRowBits = 8,       // a glyph row covers 8 bits; bits 6 and 7 are background
  kOpaqueRows = 8,    // opaque cells have a blank 8th row
  kTabWidth = 32,     // x scale
  kWrapIndent = 2,    // pixels right of the start x on a wrapped line
  kColourDigits = 6,  // RRGGBB
};
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// Surface properties of the application surface.
enum : int32_t { kSurfaceWidth = 0, kSurfaceHeight = 1, kSurfacePitch = 2, kSurfaceType = 3 };

// The application surface as drawing sees it.
struct Canvas {
  uint8_t* pixels;
  int width;
  int height;
  int pitch;
  int bytes;  // per pixel, from the type's size field
  uint32_t type;
};

// The surface's facts; pixels NULL when there is nothing to draw on.
Canvas CanvasGet() {
  Canvas c;
  InternalCallScope internal;
  c.pixels = static_cast<uint8_t*>(n7qSurfacePtr());
  c.width = n7qSurfaceGetInt(kSurfaceWidth);
  c.height = n7qSurfaceGetInt(kSurfaceHeight);
  c.pitch = n7qSurfaceGetInt(kSurfacePitch);
  c.type = static_cast<uint32_t>(n7qSurfaceGetInt(kSurfaceType));
  c.bytes = PixelBytes(c.type);
  if (c.width <= 0 || c.height <= 0 || c.bytes < 2) c.pixels = nullptr;
  return c;
}

// The drawing state a text's codes change.
struct Pen {
  uint32_t colour = kAllBits;
  bool colourMode = false;
  bool opaque = false;
  bool inverse = false;
  bool exclusiveOr = false;
};

int HexDigit(char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; }

// Applies the code letter at text[0] (after a backquote); returns how many characters it
// used, 0 when it is no code.
int ApplyCode(Pen* pen, const char* text) {
  switch (text[0]) {
    case '1':
      pen->colourMode = true;
      pen->colour = kAllBits;
      return 1;
    case 'a':
      pen->colourMode = true;
      pen->opaque = true;
      return 1;
    case 'i':
      pen->inverse = true;
      return 1;
    case 's':
      pen->exclusiveOr = true;
      return 1;
    case 'x': {
      pen->colourMode = true;
      uint32_t rgb = 0;
      int used = 1;
      while (used <= kColourDigits && text[used]) {
        rgb = rgb << 4 | (static_cast<uint32_t>(HexDigit(text[used])) & 0xF);
        ++used;
      }
      InternalCallScope internal;
      pen->colour = SurfaceConvertRGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
      return used;
    }
    default:
      return 0;
  }
}

// One glyph at (px, py); the caller has checked that its rows fit the height and that px is
// on the surface. Pixels past the right edge are not drawn (opaque rows are wider than the
// advance).
void DrawGlyph(const Canvas& c, const Pen& pen, int px, int py, int code, int scale) {
  const uint8_t* glyph = DebugFontGlyph(code);
  int rows = pen.opaque ? static_cast<int>(kOpaqueRows) : static_cast<int>(kDebugGlyphRows);
  bool background = pen.opaque || pen.inverse;
  for (int row = 0; row < rows; ++row) {
    uint32_t bits = row < kDebugGlyphRows ? glyph[row] : 0;
    if (pen.inverse) bits = ~bits & 0x3F;
    for (int sy = 0; sy < scale; ++sy) {
      uint8_t* line = c.pixels + static_cast<intptr_t>(py + row * scale + sy) * c.pitch;
      for (int bit = 0; bit < kRowBits; ++bit) {
        bool set = bits >> bit & 1;
        if (!set && !background) continue;
        for (int sx = 0; sx < scale; ++sx) {
          int x = px + bit * scale + sx;
          if (x >= c.width) break;
          uint8_t* p = line + x * c.bytes;
          if (!set) {
            PixelWrite(p, c.bytes, 0);
          } else if (pen.colourMode || pen.inverse) {
            PixelWrite(p, c.bytes, pen.colour);
          } else if (pen.exclusiveOr) {
            PixelWrite(p, c.bytes, PixelRead(p, c.bytes) ^ pen.colour);
          } else {
            PixelWrite(p, c.bytes, kAllBits);
          }
        }
      }
    }
  }
}

int64_t NextTabStop(int64_t x, int step) {
  int64_t q = x / step;
  if (x < 0 && x % step != 0) --q;  // floor for a pen left of the surface
  return (q + 1) * step;
}

void Print(int x, int y, const char* text, int wrap) {
  if (!text || !text[0] || y < 0) return;
  Canvas c = CanvasGet();
  if (!c.pixels) return;
  int scale = DebugTextScale();
  if (y > c.height - 8 * scale) return;
  Pen pen;
  // The pen may start anywhere in 32 bits and move on from there: it is kept wider.
  int64_t penX = x;
  int penY = y;
  for (const char* s = text; *s && penY < c.height - kDebugGlyphRows * scale; ++s) {
    char ch = *s;
    if (ch == '\n') {
      penY += kDebugLineHeight * scale;
      penX = x;
      continue;
    }
    if (ch == '\t') {
      penX = NextTabStop(penX, kTabWidth * scale);
      continue;
    }
    if (ch == '\r') continue;
    if (ch == '`') {
      int used = ApplyCode(&pen, s + 1);
      if (used > 0) {
        s += used;
        continue;
      }
    }
    if (wrap && penX > c.width - 8 * scale) {
      penY += kDebugLineHeight * scale;
      penX = static_cast<int64_t>(x) + kWrapIndent;
    }
    if (penY <= c.height - kDebugLineHeight * scale && penX >= 0 && penX <= c.width - kDebugCellWidth * scale)
      DrawGlyph(c, pen, static_cast<int>(penX), penY, static_cast<unsigned char>(ch), scale);
    penX += kDebugCellWidth * scale;
  }
}

}  // namespace

int DebugTextScale() {
  int scale = n7qDebugGetInt(kDebugPropertyTextScale);
  return scale < 1 ? 1 : scale;  // 0 while the Debug module is not started
}

N7Q_APPCALL void n7qDebugPrint(int32_t x, int32_t y, const char* text, int32_t wrap) { Print(x, y, text, wrap); }

void DebugDialogPrint(int x, int y, const char* text) { Print(x, y, text, 0); }

void DebugFillRect(int x, int y, int w, int h, uint32_t r, uint32_t g, uint32_t b) {
  Canvas c = CanvasGet();
  if (!c.pixels || (c.bytes != 2 && c.bytes != 4)) return;
  int x1 = x + w, y1 = y + h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x1 > c.width) x1 = c.width;
  if (y1 > c.height) y1 = c.height;
  uint32_t value;
  {
    InternalCallScope internal;
    value = SurfaceConvertRGB(r, g, b);
  }
  for (int py = y; py < y1; ++py) {
    uint8_t* p = c.pixels + static_cast<intptr_t>(py) * c.pitch + x * c.bytes;
    for (int px = x; px < x1; ++px, p += c.bytes) PixelWrite(p, c.bytes, value);
  }
}

void DebugCheckerboard(uint32_t r, uint32_t g, uint32_t b) {
  Canvas c = CanvasGet();
  if (!c.pixels || (c.bytes != 2 && c.bytes != 4)) return;
  uint32_t value;
  {
    InternalCallScope internal;
    value = SurfaceConvertRGB(r, g, b);
  }
  for (int y = 0; y < c.height; ++y) {
    uint8_t* row = c.pixels + static_cast<intptr_t>(y) * c.pitch;
    for (int x = (y + 1) & 1; x < c.width; x += 2) PixelWrite(row + x * c.bytes, c.bytes, value);
  }
}

int DebugWordWrap(const char* text, int n, DebugWrapLine* lines, int maxLines) {
  if (!text) return 0;
  if (n < 1) n = 1;
  int count = 0;
  int i = 0;
  for (;;) {
    while (text[i] == ' ') ++i;
    if (!text[i]) break;
    int start = i, length = 0;
    while (length < n && text[start + length] && text[start + length] != '\n') ++length;
    int next = start + length;
    char after = text[next];
    if (after == '\n') {
      ++next;  // the line feed ends this line, also when the line is full
    } else if (length == n && after && after != ' ') {
      int space = length - 1;
      while (space >= 0 && text[start + space] != ' ') --space;
      if (space >= 0 && n - space < n - n / 4) {
        length = space;
        next = start + space;
      }
    }
    if (lines && count < maxLines) lines[count] = DebugWrapLine{start, length};
    ++count;
    i = next;
  }
  return count;
}
