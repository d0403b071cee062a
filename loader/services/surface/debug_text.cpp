// The debug font and its drawing. The font is kept as pictures, one string per glyph of
// seven rows of five columns ('#' set); column 0 of every printable glyph stays empty.
#include "surface/debug_text.h"

#include "debug/debug_module.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"

namespace {

// Turns glyph pictures into a table of row bytes while compiling, then draws strings from that
// table straight into a surface's pixels. DebugTextDraw walks the text with a pen position,
// handles line breaks, tabs and backquote codes, and passes each character that fits to DrawGlyph,
// which expands the row bits into scaled squares and leaves the writing to PutPixel. The Pen is
// made afresh for each call, so a mode set in one string does not reach the next.
struct GlyphPicture {
  char code;
  const char* rows;  // 7 rows of 5 columns, separated by spaces
};

// Codes 0-31 and 127: a filled 5 x 5 box with one hole.
constexpr const char* kPlaceholder = "##### ##### ##.## ##### ##### ..... .....";

// MakeFont places each picture by its code, so the order of the entries does not matter.
constexpr GlyphPicture kPictures[] = {
    {' ', "..... ..... ..... ..... ..... ..... ....."}, {'!', "..#.. ..#.. ..#.. ..#.. ..... ..#.. ....."},
    {'"', ".#.#. .#.#. ..... ..... ..... ..... ....."}, {'#', ".#.#. ##### .#.#. .#.#. ##### .#.#. ....."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."}, {'%', "##..# ##.#. ..#.. .#... #.##. #..## ....."},
    {'&', ".##.. #..#. .#... #.#.# #..#. .##.# ....."}, {'\'', "..#.. ..#.. ..... ..... ..... ..... ....."},
    {'(', "...#. ..#.. ..#.. ..#.. ..#.. ...#. ....."}, {')', ".#... ..#.. ..#.. ..#.. ..#.. .#... ....."},
    {'*', "..... #.#.# .###. ##### .###. #.#.# ....."}, {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {',', "..... ..... ..... ..... ..##. ..#.. .#..."}, {'-', "..... ..... ..... ##### ..... ..... ....."},
    {'.', "..... ..... ..... ..... ..... ..#.. ....."}, {'/', "....# ...#. ..#.. ..#.. .#... #.... ....."},
    {'0', ".###. #...# #...# #...# #...# .###. ....."}, {'1', "..#.. .##.. ..#.. ..#.. ..#.. .###. ....."},
    {'2', ".###. #...# ...#. ..#.. .#... ##### ....."}, {'3', "####. ....# .###. ....# ....# ####. ....."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ....."}, {'5', "##### #.... ####. ....# ....# ####. ....."},
    {'6', ".###. #.... ####. #...# #...# .###. ....."}, {'7', "##### ....# ...#. ..#.. .#... .#... ....."},
    {'8', ".###. #...# .###. #...# #...# .###. ....."}, {'9', ".###. #...# #...# .#### ....# .###. ....."},
    {':', "..... ..#.. ..... ..... ..#.. ..... ....."}, {';', "..... ..#.. ..... ..... ..#.. .#... ....."},
    {'<', "...#. ..#.. .#... .#... ..#.. ...#. ....."}, {'=', "..... ##### ..... ##### ..... ..... ....."},
    {'>', ".#... ..#.. ...#. ...#. ..#.. .#... ....."}, {'?', ".###. #...# ...#. ..#.. ..... ..#.. ....."},
    {'@', ".###. #...# #.### #.#.# #.##. .###. ....."}, {'A', "..#.. .#.#. ##### #...# #...# #...# ....."},
    {'B', "####. #...# ####. #...# #...# ####. ....."}, {'C', ".###. #...# #.... #.... #...# .###. ....."},
    {'D', "####. #...# #...# #...# #...# ####. ....."}, {'E', "##### #.... ####. #.... #.... ##### ....."},
    {'F', "##### #.... ####. #.... #.... #.... ....."}, {'G', ".###. #.... #.### #...# #...# .###. ....."},
    {'H', "#...# #...# ##### #...# #...# #...# ....."}, {'I', ".###. ..#.. ..#.. ..#.. ..#.. .###. ....."},
    {'J', "..### ...#. ...#. ...#. #..#. .##.. ....."}, {'K', "#...# #..#. ###.. #..#. #...# #...# ....."},
    {'L', "#.... #.... #.... #.... #.... ##### ....."}, {'M', "#...# ##.## #.#.# #...# #...# #...# ....."},
    {'N', "#...# ##..# #.#.# #..## #...# #...# ....."}, {'O', ".###. #...# #...# #...# #...# .###. ....."},
    {'P', "####. #...# #...# ####. #.... #.... ....."}, {'Q', ".###. #...# #...# #.#.# #..#. .##.# ....."},
    {'R', "####. #...# #...# ####. #..#. #...# ....."}, {'S', ".#### #.... .###. ....# ....# ####. ....."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ....."}, {'U', "#...# #...# #...# #...# #...# .###. ....."},
    {'V', "#...# #...# #...# #...# .#.#. ..#.. ....."}, {'W', "#...# #...# #...# #.#.# ##.## #...# ....."},
    {'X', "#...# .#.#. ..#.. ..#.. .#.#. #...# ....."}, {'Y', "#...# .#.#. ..#.. ..#.. ..#.. ..#.. ....."},
    {'Z', "##### ...#. ..#.. .#... #.... ##### ....."}, {'[', ".###. .#... .#... .#... .#... .###. ....."},
    {'\\', "#.... .#... ..#.. ..#.. ...#. ....# ....."}, {']', ".###. ...#. ...#. ...#. ...#. .###. ....."},
    {'^', "..#.. .#.#. #...# ..... ..... ..... ....."}, {'_', "..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.. ..... ..... ..... ..... ....."}, {'a', "..... .###. ....# .#### #...# .#### ....."},
    {'b', "#.... #.... ####. #...# #...# ####. ....."}, {'c', "..... .###. #.... #.... #.... .###. ....."},
    {'d', "....# ....# .#### #...# #...# .#### ....."}, {'e', "..... .###. #...# ##### #.... .###. ....."},
    {'f', "..##. .#... ####. .#... .#... .#... ....."}, {'g', "..... .#### #...# #...# .#### ....# .###."},
    {'h', "#.... #.... ####. #...# #...# #...# ....."}, {'i', "..#.. ..... .##.. ..#.. ..#.. .###. ....."},
    {'j', "...#. ..... ..##. ...#. ...#. #..#. .##.."}, {'k', "#.... #..#. #.#.. ##... #.#.. #..#. ....."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. .###. ....."}, {'m', "..... ##.#. #.#.# #.#.# #.#.# #.#.# ....."},
    {'n', "..... ####. #...# #...# #...# #...# ....."}, {'o', "..... .###. #...# #...# #...# .###. ....."},
    {'p', "..... ####. #...# #...# ####. #.... #...."}, {'q', "..... .#### #...# #...# .#### ....# ....#"},
    {'r', "..... #.##. ##... #.... #.... #.... ....."}, {'s', "..... .#### #.... .###. ....# ####. ....."},
    {'t', ".#... .#... ####. .#... .#... ..##. ....."}, {'u', "..... #...# #...# #...# #...# .#### ....."},
    {'v', "..... #...# #...# #...# .#.#. ..#.. ....."}, {'w', "..... #...# #...# #.#.# #.#.# .#.#. ....."},
    {'x', "..... #...# .#.#. ..#.. .#.#. #...# ....."}, {'y', "..... #...# #...# #...# .#### ....# .###."},
    {'z', "..... ##### ...#. ..#.. .#... ##### ....."}, {'{', "...#. ..#.. .#... ..#.. ..#.. ...#. ....."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."}, {'}', ".#... ..#.. ...#. ..#.. ..#.. .#... ....."},
    {'~', "..... .#... #.#.# ...#. ..... ..... ....."},
};
// Codes 32 to 126 make 126 - 32 + 1 = 95; a code without a picture would keep the placeholder box.
static_assert(sizeof(kPictures) / sizeof(kPictures[0]) == 95, "one picture per printable character");

// Row r of a picture: its five columns become bits 1-5.
constexpr uint8_t PictureRow(const char* rows, int r) {
  // A row takes six characters of the string, five columns and a space, so column c of row r is at
  // r * 6 + c. Row 2 of 'A', "#####", sets bits 1 to 5 and gives 0x3e.
  uint8_t bits = 0;
  for (int c = 0; c < 5; ++c)
    if (rows[r * 6 + c] == '#') bits = static_cast<uint8_t>(bits | (1u << (c + 1)));
  return bits;
}

// Indexed by code, then by row from the top; callers must bring codes of 128 and above into range
// first.
struct Font {
  uint8_t glyphs[128][7];
};

constexpr Font MakeFont() {
  // The placeholder goes to every code first and the pictures then replace codes 32 to 126; in the
  // other order the boxes would wipe out the pictures.
  Font f{};
  for (int code = 0; code < 128; ++code)
    for (int r = 0; r < 7; ++r) f.glyphs[code][r] = PictureRow(kPlaceholder, r);
  for (const GlyphPicture& p : kPictures)
    for (int r = 0; r < 7; ++r) f.glyphs[static_cast<int>(p.code)][r] = PictureRow(p.rows, r);
  return f;
}

// constexpr makes the compiler build the table, so a picture too short for seven rows stops the
// build.
constexpr Font kFont = MakeFont();
// "..#.." sets only column 2, which is bit 3, hence 0x08: the leftmost column has the lowest bit.
static_assert(kFont.glyphs['A'][0] == 0x08 && kFont.glyphs['A'][2] == 0x3e && kFont.glyphs['A'][6] == 0,
              "the rows of A");
static_assert(kFont.glyphs['0'][0] == 0x1c && kFont.glyphs['0'][1] == 0x22, "the rows of 0");
// The tail of 'g' reaches the last row, where ".###." is bits 2 to 4, 0x1c.
static_assert(kFont.glyphs['g'][1] == 0x3c && kFont.glyphs['g'][5] == 0x20 && kFont.glyphs['g'][6] == 0x1c,
              "the rows of g");

// How the following characters are drawn (the backquote codes stay in force to the end).
struct Pen {
  // DrawGlyph tests inverse first, then colourMode, then exclusiveOr; with none of them set pixels
  // are written as all ones.
  bool colourMode = false;
  bool opaque = false;
  bool inverse = false;
  bool exclusiveOr = false;
  uint32_t colour = 0xFFFFFFFFu;
};

// Clips every pixel by itself, so a glyph cell may hang over an edge of the surface.
void PutPixel(const SurfaceDesc& s, int bytes, int px, int py, uint32_t value, bool exclusiveOr) {
  if (px < 0 || py < 0 || px >= s.width || py >= s.height) return;
  uint8_t* p = static_cast<uint8_t*>(s.pixels) + py * s.pitch + px * bytes;
  for (int i = 0; i < bytes; ++i) {
    // Low byte first: 0xF800 in a two-byte pixel is stored as 0x00, 0xF8.
    uint8_t b = static_cast<uint8_t>(value >> (8 * i));
    p[i] = exclusiveOr ? static_cast<uint8_t>(p[i] ^ b) : b;
  }
}

void DrawGlyph(const SurfaceDesc& s, int bytes, int scale, int x, int y, unsigned char code, const Pen& pen) {
  const uint8_t* glyph = kFont.glyphs[code < 128 ? code : 0];
  // Opaque drawing also clears an eighth row below the glyph; lines are nine rows apart, so one
  // row between them stays untouched.
  int rows = pen.opaque ? 8 : 7;
  for (int r = 0; r < rows; ++r) {
    uint8_t bits = r < 7 ? glyph[r] : 0;
    // Only columns 0 to 5, the advance of one character, are turned over: row 0 of 'A', 0x08,
    // becomes 0x37.
    if (pen.inverse) bits = static_cast<uint8_t>(~bits & 0x3F);
    // Eight columns are visited though a character advances six. In inverse and opaque drawing
    // columns 6 and 7 are written as 0, and a following character in the same mode draws over
    // them.
    for (int b = 0; b < 8; ++b) {
      bool set = (bits >> b) & 1;
      uint32_t value = 0;
      bool exclusiveOr = false;
      if (pen.inverse) {
        value = set ? pen.colour : 0;
      } else if (set) {
        if (pen.colourMode) {
          value = pen.colour;
        } else if (pen.exclusiveOr) {
          // Both codes that change the colour also set colourMode, which is never cleared, so the
          // colour here is still all ones: every bit of the pixel flips, and drawing the same text
          // again restores it.
          value = pen.colour;
          exclusiveOr = true;
        } else {
          value = 0xFFFFFFFFu;
        }
      } else if (pen.opaque) {
        value = 0;
      } else {
        continue;
      }
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          PutPixel(s, bytes, x + b * scale + dx, y + r * scale + dy, value, exclusiveOr);
    }
  }
}

// Capitals work through the caller's mask: 'A' gives 65 - 97 + 10 = -22, whose low four bits are
// 10.
int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

// Negative codes get glyph 0 too, so the result always points to seven bytes.
const uint8_t* DebugFontGlyph(int code) { return kFont.glyphs[code >= 0 && code < 128 ? code : 0]; }

void DebugTextDraw(const SurfaceDesc& s, int scale, int x, int y, const char* text, int wrap) {
  const int S = scale;
  // x is not tested, since text that starts left of the surface may still run into view.
  if (!text || !s.pixels || y < 0 || y > s.height - 8 * S || !text[0]) return;
  const int bytes = PixelBytes(static_cast<uint32_t>(s.type));
  Pen pen;
  int penX = x, penY = y;
  for (const char* p = text; *p && penY < s.height - 7 * S; ++p) {
    char c = *p;
    if (c == '\n') {
      penY += 9 * S;
      penX = x;
      continue;
    }
    if (c == '\t') {
      // Tab stops are counted from the surface's left edge, not from x: at scale 1 a pen at 40
      // moves to 64, and one exactly at 32 also moves to 64.
      penX = (penX / (32 * S) + 1) * (32 * S);
      continue;
    }
    if (c == '\r') continue;
    if (c == '`') {
      // At the end of the text this reads the terminator, which matches no code; as with an
      // unknown letter, the backquote itself is then drawn.
      char code = p[1];
      if (code == '1') {
        pen.colourMode = true;
        pen.colour = 0xFFFFFFFFu;
      } else if (code == 'a') {
        pen.colourMode = true;
        pen.opaque = true;
      } else if (code == 'i') {
        pen.inverse = true;
      } else if (code == 's') {
        pen.exclusiveOr = true;
      } else if (code == 'x') {
        pen.colourMode = true;
        uint32_t rgb = 0;
        int n = 0;
        // Takes the next six characters whatever they are, stopping early only at the end of the
        // text, so a colour needs all six digits. "ff0000" packs to 0xF800 on a red-high 5-6-5
        // surface.
        for (; n < 6 && p[2 + n]; ++n) rgb = (rgb << 4) | (static_cast<uint32_t>(HexDigit(p[2 + n])) & 0xF);
        pen.colour = PixelPack(static_cast<uint32_t>(s.type), (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        // Skips the digits; the step below skips the code letter and the loop's own step the
        // backquote.
        p += n;
      }
      if (code == '1' || code == 'a' || code == 'i' || code == 's' || code == 'x') {
        ++p;
        continue;
      }
    }
    // At scale 1 on a surface 320 wide, a character at 312 stays on the line and one at 313 wraps.
    if (wrap && penX > s.width - 8 * S) {
      penY += 9 * S;
      penX = x + 2;
    }
    // A character that does not fit is skipped but still advances the pen, so with x = -6 at scale
    // 1 the second character appears at 0. The row is tested again because wrapping may have just
    // moved it.
    if (penY <= s.height - 9 * S && penX >= 0 && penX <= s.width - 6 * S)
      DrawGlyph(s, bytes, S, penX, penY, static_cast<unsigned char>(c), pen);
    penX += 6 * S;
  }
}

N7Q_APPCALL void n7qDebugPrint(int32_t x, int32_t y, const char* text, int32_t wrap) {
  if (!text || !text[0]) return;
  DebugTextDraw(SurfaceApplicationForDrawing(), DebugTextScale(), x, y, text, wrap);
}
