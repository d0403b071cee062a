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

// Adds rect (client coordinates, null: the whole client area; clipped to it) to the window's
// update region. While the region is not empty the window's thread gets WM_PAINT once no other
// message waits for it, on every GetMessageW / PeekMessageW (PM_REMOVE does not remove it),
// until the window is validated. The layer keeps a record of each call for the device side.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Takes rect (null: the whole client area) off the window's update region; a null window is
// refused (ERROR_INVALID_WINDOW_HANDLE).
BOOL ValidateRect(HWND window, const RECT* rect);
// Validates the whole window (rcPaint: the bounds of what was to be painted) and gives the
// window's paint DC, null for no window.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

}  // namespace wce
