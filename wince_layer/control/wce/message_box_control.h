// The user in front of the message boxes: the answers they give, in order, and the boxes
// they were shown.
#pragma once

namespace wce {

// The next box is answered with this button id (queued in order). Without a queued answer
// a box is answered with its first button (the default one).
void WinceMessageBoxAnswer(int id);

struct WinceMessageBoxShown {
  HWND owner;
  UINT type;
  WCHAR caption[128];  // as given, cut to 127 units
  WCHAR text[2048];    // as given, cut to 2047 units
  size_t text_units;   // the whole text's length
};
int WinceMessageBoxCount();
// From now on each box is also written to fd as UTF-8, "[caption] text" and a line end, as a
// person in front of the device reads it; -1 (as after a reset) writes none.
void WinceMessageBoxEcho(int fd);
WinceMessageBoxShown WinceMessageBoxAt(int index);  // a zeroed record past the end

}  // namespace wce
