// A frame for the blitter benchmarks: its pixels 64-byte aligned, as a device's would be, and
// a descriptor of them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "host/host_surface.h"
#include "surface/pixel_types.h"

struct Frame {
  std::vector<uint8_t> bytes;
  SurfaceDesc desc;
  Frame(int w, int h, int32_t type) : bytes(size_t(w) * h * PixelBytes(type) + 64) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(bytes.data()) + 63) & ~uintptr_t(63);
    desc = {w, h, w * PixelBytes(type), type, reinterpret_cast<void*>(p)};
  }
  size_t Size() const { return size_t(desc.pitch) * desc.height; }
};
