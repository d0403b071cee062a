// The screen read from outside, as it shows: each pixel of the turned panel converted from the
// panel's own format by its channel masks. The panel is copied as it is in one piece under the
// lock and turned and converted after it, so that a program drawing or asking the time never
// waits on a reader's conversion.

#include <string.h>

#include <vector>

#include "display_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

struct Channel {
  int shift;
  uint32_t top;       // the channel's largest value
  uint8_t wide[256];  // each value widened, for a channel of at most 8 bits
};

uint8_t Widen(uint32_t value, uint32_t top) {
  return top == 0 ? 0 : static_cast<uint8_t>((value * 255 + top / 2) / top);
}

void ChannelOf(DWORD mask, Channel* c) {
  c->shift = mask == 0 ? 0 : __builtin_ctz(mask);
  c->top = mask == 0 ? 0 : mask >> c->shift;
  for (uint32_t v = 0; v <= c->top && v < 256; ++v) c->wide[v] = Widen(v, c->top);
}

inline uint8_t Value(const Channel& c, uint32_t pixel) {
  uint32_t v = (pixel >> c.shift) & c.top;
  return c.top < 256 ? c.wide[v] : Widen(v, c.top);
}

// The panel as it stood: its pixels, where screen pixel (0, 0) lies in them and the steps from
// a screen pixel to the next along a row and down.
struct Snapshot {
  std::vector<uint8_t> memory;
  size_t origin;
  long pixel_step, row_step;
  int width, height;
  PanelFormat format;
};

template <int kBytes>
void Convert(const Snapshot& s, const Channel (&channels)[3], uint8_t* out) {
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* p = s.memory.data() + static_cast<long>(s.origin) + y * s.row_step;
    for (int x = 0; x < s.width; ++x, p += s.pixel_step) {
      uint32_t v = 0;
      for (int i = kBytes - 1; i >= 0; --i) v = (v << 8) | p[i];
      *out++ = Value(channels[0], v);
      *out++ = Value(channels[1], v);
      *out++ = Value(channels[2], v);
    }
  }
}

}  // namespace

bool WinceScreenRead(uint8_t* rgb, size_t capacity, int* width, int* height) {
  thread_local Snapshot s;  // kept, so that a reader that reads often does not allocate each time
  LayerLock();
  int w = PanelWidth(), h = PanelHeight();
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  if (rgb == nullptr || capacity < need) {
    LayerUnlock();
    return false;
  }
  s.memory.resize(PanelMemoryBytes());
  memcpy(s.memory.data(), PanelBase(), s.memory.size());
  s.origin = static_cast<size_t>(PanelAt(0, 0) - PanelBase());
  s.pixel_step = PanelPixelStep(), s.row_step = PanelRowStep();
  s.width = w, s.height = h;
  s.format = PanelPixelFormat();
  LayerUnlock();
  Channel channels[3];
  for (int i = 0; i < 3; ++i) ChannelOf(s.format.masks[i], &channels[i]);
  switch (s.format.bytes) {
    case 2: Convert<2>(s, channels, rgb); break;
    case 3: Convert<3>(s, channels, rgb); break;
    default: Convert<4>(s, channels, rgb); break;
  }
  return true;
}

}  // namespace wce
