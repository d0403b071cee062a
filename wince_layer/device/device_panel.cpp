// WINCE_PANEL's text, read on its own so that it can be checked without a device.
#include "device_panel.h"

#include <stdio.h>

#include <sstream>
#include <string>

bool DevicePanelParse(const char* text, DevicePanel* panel) {
  std::istringstream in(text);
  std::string word;
  // Words are gathered here and copied out only at the end, so a refused text leaves the caller's
  // panel untouched; an empty text succeeds with these defaults, and a repeated setting takes its
  // last value.
  DevicePanel p = {false, 240, 320, 0, wce::DMDO_0};
  while (in >> word) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // Exactly 3 conversions means nothing follows the height: "240x320" gives 3, "240x320z" gives
    // 4 and is refused.
    if (sscanf(word.c_str(), "%5d%c%5d%c", &w, &x, &h, &rest) == 3 && x == 'x') {
      if (w < 16 || h < 16 || w > 2048 || h > 2048) return false;
      p.width = w, p.height = h, p.sized = true;
    } else if (word == "raw565") {
      p.raw = wce::FORMAT_565;
    } else if (word == "raw555") {
      p.raw = wce::FORMAT_555;
    } else if (word == "turn") {
      std::string degrees;
      in >> degrees;
      static const struct {
        const char* degrees;
        wce::DWORD dmdo;
      } kTurns[] = {{"0", wce::DMDO_0}, {"90", wce::DMDO_90}, {"180", wce::DMDO_180}, {"270", wce::DMDO_270}};
      // Stays false too when "turn" ends the text, since degrees is then empty.
      bool known = false;
      for (const auto& t : kTurns) {
        if (degrees == t.degrees) p.turn = t.dmdo, known = true;
      }
      if (!known) return false;
    } else {
      return false;
    }
  }
  *panel = p;
  return true;
}

void DevicePanelPointOf(int x, int y, int scale, int width, int height, int* screen_x, int* screen_y) {
  auto along = [scale](int v, int size) {
    // With scale 2 and size 240, 500 becomes 250 and is held at 239; a scale below 1 counts as 1.
    int at = v < 0 ? 0 : v / (scale > 0 ? scale : 1);
    return at >= size ? size - 1 : at;
  };
  *screen_x = along(x, width);
  *screen_y = along(y, height);
}
