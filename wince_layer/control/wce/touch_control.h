// The touch screen: the stylus pressed, moved and lifted, as the scenario's tap and drag and
// the device's window give it.
#pragma once

namespace wce {

enum class WinceTouchPhase { Down, Move, Up };

// The stylus at (x, y) of the screen as the display is turned (what the screen shows, the
// program's own coordinates): the window with the keyboard focus gets WM_LBUTTONDOWN or
// WM_MOUSEMOVE with MK_LBUTTON, or WM_LBUTTONUP with no key-state flags, the point in its
// lParam. Nothing when no window has the focus; a point off the screen is taken to its edge.
void WinceTouch(WinceTouchPhase phase, int x, int y);

}  // namespace wce
