// The device window's pointer: which point of the screen a window pixel shows, at each scale
// and for both shapes of a turned panel, kept on the screen when a drag leaves the window.

#include <gtest/gtest.h>

#include "device_panel.h"

namespace {

TEST(PanelPointTest, AWindowPixelIsThePointItShows) {
  struct Row {
    int x, y, scale, width, height;
    int at_x, at_y;
  } rows[] = {
      {0, 0, 1, 240, 320, 0, 0},
      {239, 319, 1, 240, 320, 239, 319},
      {41, 61, 2, 240, 320, 20, 30},       // the second pixel of a 2 x 2 block
      {40, 60, 2, 240, 320, 20, 30},
      {479, 639, 2, 240, 320, 239, 319},
      {601, 21, 2, 320, 240, 300, 10},     // the panel turned: 320 across
      {639, 479, 2, 320, 240, 319, 239},
      {8, 8, 3, 320, 240, 2, 2},
      {-7, 700, 2, 320, 240, 0, 239},      // dragged out of the window
      {5000, -1, 3, 240, 320, 239, 0},
  };
  for (const Row& r : rows) {
    int x = -1, y = -1;
    DevicePanelPointOf(r.x, r.y, r.scale, r.width, r.height, &x, &y);
    EXPECT_EQ(x, r.at_x) << r.x << "," << r.y << " scale " << r.scale;
    EXPECT_EQ(y, r.at_y) << r.x << "," << r.y << " scale " << r.scale;
  }
}

}  // namespace
