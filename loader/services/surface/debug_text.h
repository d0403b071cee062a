// Text drawn with the built-in 6 x 7 bitmap font on the application surface (n7qDebugPrint),
// with the backquote codes for colour, opaque, inverse and exclusive-or drawing.
#pragma once

#include <stdint.h>

#include "host/host_surface.h"
#include "n7q_abi.h"

// The 7 rows of a glyph (codes of 128 and above show glyph 0), one byte per row from the
// top, bit 0 the leftmost pixel.
const uint8_t* DebugFontGlyph(int code);

// Draws text on the surface at scale S with its top left corner at (x, y); wrap sends a
// character that would pass width - 8 x S to the next line, 2 pixels right of x.
void DebugTextDraw(const SurfaceDesc& surface, int scale, int x, int y, const char* text, int wrap);

N7Q_APPCALL void n7qDebugPrint(int32_t x, int32_t y, const char* text, int32_t wrap);
