// The device's own font, in which the screen seen from outside (the shots and the window)
// shows the system's dialogs: 6 x 7 pixel glyphs, one cell 6 pixels across.
#pragma once

#include <stdint.h>

enum : int { kDeviceGlyphRows = 7, kDeviceCellWidth = 6 };

// The seven rows of a character's glyph, top first, bit 0 the leftmost pixel (column 0, the
// gap between characters, is never set). Codes 0-31 and 127 show as a box; a code outside
// 0-127 shows as '?'.
const uint8_t* DeviceFontGlyph(int code);
