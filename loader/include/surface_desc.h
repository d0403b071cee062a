// Pixel memory as the Surface module, the blitters and the host display layers describe it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The pixel type codes a surface may have: bits 0-3 the layout (1 4-4-4, 2 5-6-5, 3 1-5-5-5,
// 4 6-6-6, 5 8-8-8, 6 5-5-5-1, 7 8-8-8-8), bits 4-6 the bytes per pixel times 16, 0x400 red
// in the high bits or 0x800 blue in the high bits.
#define N7Q_PIXEL_TYPES(X)     \
  X(PixelRGB444, 0x421)        \
  X(PixelRGB565, 0x422)        \
  X(PixelARGB1555, 0x423)      \
  X(PixelRGBA5551, 0x426)      \
  X(PixelRGB888, 0x435)        \
  X(PixelRGB666, 0x444)        \
  X(PixelXRGB8888, 0x445)      \
  X(PixelRGBA8888, 0x447)      \
  X(PixelBGR444, 0x821)        \
  X(PixelBGR565, 0x822)        \
  X(PixelABGR1555, 0x823)      \
  X(PixelBGRA5551, 0x826)      \
  X(PixelBGR888, 0x835)        \
  X(PixelBGR666, 0x844)        \
  X(PixelXBGR8888, 0x845)      \
  X(PixelBGRA8888, 0x847)

enum PixelType : uint32_t {
#define N7Q_PIXEL_TYPE_ENUM(name, code) name = code,
  N7Q_PIXEL_TYPES(N7Q_PIXEL_TYPE_ENUM)
#undef N7Q_PIXEL_TYPE_ENUM
};
enum : uint32_t { kPixelRedHigh = 0x400, kPixelBlueHigh = 0x800 };

// One surface: the pixels are not owned by the descriptor. Five 32-bit words, as applications
// see them in Surface events.
struct SurfaceDesc {
  int32_t width;
  int32_t height;
  int32_t pitch;  // bytes between the starts of two rows
  uint32_t type;  // PixelType
  void* pixels;
};
static_assert(sizeof(void*) == 4, "the application interface is 32-bit");
static_assert(offsetof(SurfaceDesc, width) == 0 && offsetof(SurfaceDesc, height) == 4 &&
                  offsetof(SurfaceDesc, pitch) == 8 && offsetof(SurfaceDesc, type) == 12 &&
                  offsetof(SurfaceDesc, pixels) == 16 && sizeof(SurfaceDesc) == 20,
              "SurfaceDesc is five 32-bit words");
