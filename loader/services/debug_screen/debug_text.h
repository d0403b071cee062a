// Debug text on the application surface with the built-in 6 x 7 font, the rectangles and the
// word wrap of the error dialog.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"

enum : int { kDebugGlyphCount = 128, kDebugGlyphRows = 7, kDebugFontBytes = kDebugGlyphCount * kDebugGlyphRows };
// A cell advances 6 x S pixels across, a line 9 x S down, at text scale S.
enum : int { kDebugCellWidth = 6, kDebugLineHeight = 9 };

// The seven rows of a code's glyph, top first, bit 0 the leftmost pixel; codes outside
// 0-127 give glyph 0.
const uint8_t* DebugFontGlyph(int code);

// The debug font's scale S (1-40): cells advance 6 x S across and lines 9 x S down.
int DebugTextScale();
// Draws text with its top left corner at (x, y); wrap non-zero continues an over-long line
// below, 2 pixels right of x. Backquote codes set colour and mode (see debug_text.cpp).
N7Q_APPCALL void n7qDebugPrint(int32_t x, int32_t y, const char* text, int32_t wrap);
// One line of the dialog: n7qDebugPrint without wrapping.
void DebugDialogPrint(int x, int y, const char* text);
// Fills the rectangle, clipped to the application surface, with the colour in its type;
// nothing on a surface whose pixels are neither 2 nor 4 bytes.
void DebugFillRect(int x, int y, int w, int h, uint32_t r, uint32_t g, uint32_t b);
// Every pixel whose x + y is odd in the colour, on the same surfaces as DebugFillRect.
void DebugCheckerboard(uint32_t r, uint32_t g, uint32_t b);

// One line of a word-wrapped text: length characters from text + start.
struct DebugWrapLine {
  int32_t start;
  int32_t length;
};
// Breaks text into lines of at most n (1 or more) characters by the dialog's rule: leading
// spaces of a line are skipped, a line feed ends a line, and a full line followed by more of
// a word ends before its last space when that space lies within the last n - n / 4 - 1
// characters, else the word is cut. Stores the first maxLines lines (lines may be NULL) and
// returns the number of lines.
int DebugWordWrap(const char* text, int n, DebugWrapLine* lines, int maxLines);
