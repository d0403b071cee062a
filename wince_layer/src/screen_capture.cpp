// The screen read from outside, as it shows: each pixel of the turned panel converted from the
// panel's own format by its channel masks.

#include "display_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

struct Channel {
  int shift;
  uint32_t top;  // the channel's largest value
};

Channel ChannelOf(DWORD mask) {
  if (mask == 0) return Channel{0, 0};
  return Channel{__builtin_ctz(mask), mask >> __builtin_ctz(mask)};
}

uint8_t Widen(uint32_t value, uint32_t top) {
  return top == 0 ? 0 : static_cast<uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

bool WinceScreenRead(uint8_t* rgb, size_t capacity, int* width, int* height) {
  LayerLock();
  int w = PanelWidth(), h = PanelHeight();
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  if (rgb == nullptr || capacity < need) {
    LayerUnlock();
    return false;
  }
  PanelFormat format = PanelPixelFormat();
  Channel channels[3] = {ChannelOf(format.masks[0]), ChannelOf(format.masks[1]), ChannelOf(format.masks[2])};
  uint8_t* out = rgb;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = PanelAt(x, y);
      uint32_t v = 0;
      for (int i = format.bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
      for (const Channel& c : channels) *out++ = Widen((v >> c.shift) & c.top, c.top);
    }
  }
  LayerUnlock();
  return true;
}

}  // namespace wce
