// Where the input panel sits. After a reset: the width of the screen, 80 pixels high, right
// above the 26-pixel menu bar at the bottom, whatever size the screen has.
#pragma once

namespace wce {

void WinceSetSipRect(const RECT& panel);

}  // namespace wce
