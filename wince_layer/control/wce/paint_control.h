// What InvalidateRect was asked, in order, since the reset.
#pragma once

namespace wce {

struct WinceInvalidation {
  HWND window;
  RECT rect;
  bool whole;  // no rectangle: the whole client area
  BOOL erase;
};
int WinceInvalidationCount();
WinceInvalidation WinceInvalidationAt(int index);  // window null past the end

}  // namespace wce
