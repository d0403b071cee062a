// The screen as the person holding the device sees it: the panel turned as it stands now.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace wce {

// The screen's width and height as turned now, and its pixels as 8-bit RGB (3 bytes a
// pixel, rows top to bottom, no padding) into rgb when capacity holds width x height x 3
// bytes; false, with the size still given, when it does not. Narrow channels are widened to
// 8 bits by rounding (31 -> 255, 16 -> 132 for 5 bits).
bool WinceScreenRead(uint8_t* rgb, size_t capacity, int* width, int* height);

}  // namespace wce
