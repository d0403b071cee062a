// The touch screen: a press, a move or a lift of the stylus arrives as the left button's
// messages at the window with the keyboard focus, in the coordinates of the screen as it is
// turned now.

#include "display_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {

void WinceTouch(WinceTouchPhase phase, int x, int y) {
  static const struct {
    UINT message;
    WPARAM keys;
  } kMessages[] = {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_MOUSEMOVE, MK_LBUTTON}, {WM_LBUTTONUP, 0}};
  const auto& m = kMessages[static_cast<int>(phase)];
  LayerLock();
  int right = PanelWidth() - 1, bottom = PanelHeight() - 1;
  x = x < 0 ? 0 : x > right ? right : x;
  y = y < 0 ? 0 : y > bottom ? bottom : y;
  HWND focus = GetFocusLocked();
  if (focus != nullptr) NotifyPost(focus, m.message, m.keys, static_cast<LPARAM>((x & 0xFFFF) | (y << 16)));
  LayerUnlock();
}

}  // namespace wce
