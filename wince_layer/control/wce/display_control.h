// The device side of the screen: the panel's natural size, pixel layout, row padding and
// orientation, what its raw frame buffer escape answers, the pixels read back as the user sees
// them, and the cursor shown.
#pragma once

#include <stdint.h>

namespace wce {

// The panel as built: natural width and height, bits per pixel (16, 24 or 32) with its masks,
// and pad bytes at the end of each row. Its memory is cleared; it stands at DMDO_0 and the
// screen metrics follow. (WinceSetScreen gives a 16-bit 565 panel without padding.)
void WincePanelSet(int width, int height, int bits, DWORD red, DWORD green, DWORD blue,
                   int row_padding);
// The format GETRAWFRAMEBUFFER answers (FORMAT_565, FORMAT_555, FORMAT_OTHER); 0, as after a
// reset, for a driver without that escape.
void WincePanelRawFormat(WORD format);
// Turns the panel as a rotation by the system would (no message is sent).
void WincePanelOrient(DWORD dmdo);
DWORD WincePanelOrientation();
// The pixel the user sees at (x, y) of the screen as it is turned now (screen coordinates),
// in the panel's own format; 0 outside.
uint32_t WinceScreenPixel(int x, int y);
// The panel memory: its lowest address and the bytes from one natural row to the next.
uint8_t* WincePanelMemory(int* row_bytes);
// The orientation ChangeDisplaySettingsEx with no mode returns to (the registry's).
void WincePanelRegistryOrientation(DWORD dmdo);
// The stock cursor id shown now (32514 the wait cursor), 0 when hidden.
uintptr_t WinceCursorShown();
// GDI objects (DCs and bitmaps) and DirectDraw objects (with surfaces) still alive: what a
// test checks for leaks.
int WinceGdiObjects();
int WinceDirectDrawObjects();

}  // namespace wce
