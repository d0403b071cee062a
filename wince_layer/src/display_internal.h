// What the screen's files share: the panel as the screen is turned now, and the DCs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wince_api.h"

namespace wce {

// Lock held for all of these.
struct PanelFormat {
  int bytes;  // 2, 3 or 4
  DWORD masks[3];
};
// The screen as turned now: its width and height, and pixel (x, y) in panel memory.
int PanelWidth();
int PanelHeight();
uint8_t* PanelAt(int x, int y);
PanelFormat PanelPixelFormat();
// The panel's memory, natural row bytes, and the signed steps of the turned screen.
uint8_t* PanelBase();
int PanelRowBytes();
size_t PanelMemoryBytes();  // all of the panel's memory, from PanelBase
LONG PanelRowStep();    // bytes from a screen row to the next
LONG PanelPixelStep();  // bytes from a screen pixel to the next along a row
WORD PanelRawFormat();
void PanelReshape(int width, int height);  // WinceSetScreen: a 16-bit 565 panel at DMDO_0

bool DcValid(HDC dc);
// A DC of that window, as GetDC makes one, for a caller that holds the layer's lock.
HDC WindowDcNewLocked(HWND window);
void GdiReset();
void DirectDrawReset();

}  // namespace wce
