// Pixel values: packing a colour into a pixel type and back, and reading and writing one
// pixel of 1 to 4 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "host/host_surface.h"

enum : uint32_t { kPixelRedHigh = 0x400, kPixelBlueHigh = 0x800 };
static_assert(offsetof(SurfaceDesc, width) == 0 && offsetof(SurfaceDesc, height) == 4 &&
                  offsetof(SurfaceDesc, pitch) == 8 && offsetof(SurfaceDesc, type) == 12 &&
                  offsetof(SurfaceDesc, pixels) == 16 && sizeof(SurfaceDesc) == 20,
              "SurfaceDesc is five 32-bit words");

// Bytes per pixel of a type (1-4), 0 for a code whose size field is none of those.
inline int PixelBytes(uint32_t type) {
  uint32_t size = (type >> 4) & 7;
  return size >= 1 && size <= 4 ? static_cast<int>(size) : 0;
}
// 1 for the sixteen codes a surface may have.
int PixelTypeAccepted(uint32_t type);
// The value of colour (r, g, b: 0-255) in type; 0 for a type with neither channel order or an
// unknown layout.
uint32_t PixelPack(uint32_t type, uint32_t r, uint32_t g, uint32_t b);
// The channels of value, each field moved to the top of its byte; the outputs are left alone
// for a type with neither channel order or an unknown layout.
void PixelUnpack(uint32_t type, uint32_t value, uint8_t* r, uint8_t* g, uint8_t* b);

// Pixels are read and written by size, 3-byte pixels low byte first; memcpy keeps an
// unaligned application buffer legal.
inline uint32_t PixelRead(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1:
      return p[0];
    case 2: {
      uint16_t v;
      memcpy(&v, p, 2);
      return v;
    }
    case 3:
      return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16;
    default: {
      uint32_t v;
      memcpy(&v, p, 4);
      return v;
    }
  }
}
inline void PixelWrite(uint8_t* p, int bytes, uint32_t value) {
  switch (bytes) {
    case 1:
      p[0] = static_cast<uint8_t>(value);
      break;
    case 2: {
      uint16_t v = static_cast<uint16_t>(value);
      memcpy(p, &v, 2);
      break;
    }
    case 3:
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
      break;
    default:
      memcpy(p, &value, 4);
      break;
  }
}
