// Marking a window's client area for repainting. Included from the end of wince_api.h.
#pragma once

namespace wce {

// Adds rect (null: the whole client area) to the window's update region: the window's thread
// gets a WM_PAINT (one, however often it is invalidated before that comes). The layer keeps
// a record of each call for the device side.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);

}  // namespace wce
