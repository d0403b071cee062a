// The device side of the Imaging API: its decoder takes any file that starts with FF D8 (a
// JPEG's start of image) and refuses every other; each Draw of an image is recorded.
#pragma once

namespace wce {

struct WinceImageDraw {
  HDC dc;
  RECT destination;
  bool whole;          // no source rectangle: the whole image
  WCHAR file[MAX_PATH];  // the file the image was made from
};
int WinceImageDrawCount();
WinceImageDraw WinceImageDrawAt(int index);  // file empty past the end

}  // namespace wce
