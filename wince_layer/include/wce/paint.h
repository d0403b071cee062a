// Painting a window: its update region, and the paint between BeginPaint and EndPaint.
// Included from the end of wince_api.h.
#pragma once

namespace wce {

struct HDC__;
typedef HDC__* HDC;
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;  // the update region's bounds
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
static_assert(sizeof(PAINTSTRUCT) == 64);

// Adds rect (null: the whole client area) to the window's update region: the window's thread
// gets a WM_PAINT (one, however often it is invalidated before that comes). The layer keeps
// a record of each call for the device side.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Validates the window (its update region empties, a waiting WM_PAINT goes) and gives the
// window's paint DC, null for no window.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

}  // namespace wce
