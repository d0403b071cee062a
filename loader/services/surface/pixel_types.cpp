// Pixel layouts as one table of channel fields, from which packing and unpacking are made.
#include "surface/pixel_types.h"

namespace {

struct Field {
  uint8_t shift;
  uint8_t bits;
};
// Channel fields in the red-high order; blue-high exchanges the red and blue fields. Bits
// that no channel owns are constant when packing and ignored when unpacking.
struct Layout {
  Field red, green, blue;
  uint32_t fixed;
};
const Layout kLayouts[8] = {
    /* 0 none */ {},
    /* 1 4-4-4 */ {{8, 4}, {4, 4}, {0, 4}, 0},
    /* 2 5-6-5 */ {{11, 5}, {5, 6}, {0, 5}, 0},
    /* 3 1-5-5-5 */ {{10, 5}, {5, 5}, {0, 5}, 0x8000},
    /* 4 6-6-6 */ {{12, 6}, {6, 6}, {0, 6}, 0xFF000000u},
    /* 5 8-8-8 */ {{16, 8}, {8, 8}, {0, 8}, 0xFF000000u},
    /* 6 5-5-5-1 */ {{11, 5}, {6, 5}, {1, 5}, 0},
    /* 7 8-8-8-8 */ {{24, 8}, {16, 8}, {8, 8}, 0xFF},
};

const Layout* LayoutOf(uint32_t type) {
  uint32_t layout = type & 0xF;
  return layout >= 1 && layout <= 7 ? &kLayouts[layout] : nullptr;
}

uint32_t Put(Field f, uint32_t channel) { return ((channel & 0xFF) >> (8 - f.bits)) << f.shift; }
uint8_t Take(Field f, uint32_t value) {
  return static_cast<uint8_t>(((value >> f.shift) & ((1u << f.bits) - 1)) << (8 - f.bits));
}

const PixelType kAccepted[] = {PixelRGB444,  PixelRGB565,   PixelARGB1555, PixelRGBA5551, PixelRGB888,  PixelRGB666,
                               PixelXRGB8888, PixelRGBA8888, PixelBGR444,   PixelBGR565,   PixelABGR1555, PixelBGRA5551,
                               PixelBGR888,  PixelBGR666,   PixelXBGR8888, PixelBGRA8888};

}  // namespace

int PixelTypeAccepted(uint32_t type) {
  for (PixelType code : kAccepted)
    if (static_cast<uint32_t>(code) == type) return 1;
  return 0;
}

uint32_t PixelPack(uint32_t type, uint32_t r, uint32_t g, uint32_t b) {
  const Layout* l = LayoutOf(type);
  if (!l) return 0;
  // Red-high is tested first here, blue-high first when unpacking (a code with both bits
  // packs red-high and unpacks blue-high).
  if (type & kPixelRedHigh) return l->fixed | Put(l->red, r) | Put(l->green, g) | Put(l->blue, b);
  if (type & kPixelBlueHigh) return l->fixed | Put(l->red, b) | Put(l->green, g) | Put(l->blue, r);
  return 0;
}

void PixelUnpack(uint32_t type, uint32_t value, uint8_t* r, uint8_t* g, uint8_t* b) {
  const Layout* l = LayoutOf(type);
  if (!l) return;
  if (type & kPixelBlueHigh) {
    *b = Take(l->red, value);
    *g = Take(l->green, value);
    *r = Take(l->blue, value);
  } else if (type & kPixelRedHigh) {
    *r = Take(l->red, value);
    *g = Take(l->green, value);
    *b = Take(l->blue, value);
  }
}
