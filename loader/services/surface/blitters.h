// Blitters: copying one surface into another with a change of pixel type, a quarter-turn
// rotation (BlitRotation 0-3) and equal size or exact doubling.
#pragma once

#include <stdint.h>

#include "host/host_surface.h"

// The general blitter: every pair of types, any rotation, nearest-neighbour scaling to the
// destination's size. 0.
int SurfaceBlit(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation);
// The fast converters: 0 when one of them did the blit, 1 when none fits.
int PixelConvert(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation);
// A fast converter, else the general blitter.
void SurfaceBlitFull(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation);
// One rectangle of the source (x = -1: the whole surface), placed where the full blit puts it
// (twice the position and size when the destination is exactly twice the rotated source).
// The rectangle is clamped to the source, its image to the destination.
void SurfaceBlitRect(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation, int32_t x,
                     int32_t y, int32_t w, int32_t h);
// Everything outside one rectangle of the source, as four rectangle blits.
void SurfaceBlitExcept(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation, int32_t x,
                       int32_t y, int32_t w, int32_t h);

// What the CPU offers the converters beyond the build's base: a vector unit (NEON on ARM,
// which armhf does not promise; SSE2, which the x86 build assumes).
enum BlitCpu : uint32_t { kBlitCpuVector = 1 };
// The BlitCpu bits the converters may use from now on; 0 (the start) keeps to the base.
void BlitCpuSet(uint32_t features);

// The converter rows, for tests: which row's converter PixelConvert uses for these surfaces
// (-1 for none), and the number of rows (the last is the general blitter).
int BlitRowFor(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation);
int BlitRowCount();
