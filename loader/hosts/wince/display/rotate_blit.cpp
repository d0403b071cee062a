// One source row at a time goes down (one turn) or up (three turns) a destination column: the
// destination pointer moves by one signed pitch per pixel, 16 pixels per unrolled step.
#include "display/rotate_blit.h"

#include <stdint.h>
#include <string.h>

// The device runs these in the processor's 32-bit instruction set, not Thumb.
#if defined(__arm__)
#define N7Q_ARM_CODE __attribute__((target("arm")))
#else
#define N7Q_ARM_CODE
#endif

namespace {

inline uint16_t Same(uint16_t v) { return v; }
// No low-bit filling: each channel keeps its own bits at the top of its byte.
inline uint32_t To8888(uint16_t v) {
  return 0xFF000000u | (uint32_t(v >> 11) << 19) | (uint32_t((v >> 5) & 0x3F) << 10) |
         (uint32_t(v & 0x1F) << 3);
}

template <typename Out, Out (*Convert)(uint16_t)>
N7Q_ARM_CODE void TurnRows(const uint8_t* source, intptr_t sourcePitch, int width, int height,
                           uint8_t* firstColumn, intptr_t columnStep, intptr_t step) {
  for (int y = 0; y < height; ++y, source += sourcePitch, firstColumn += columnStep) {
    const uint8_t* in = source;
    uint8_t* out = firstColumn;
    int n = width;
#define N7Q_TURN_ONE                \
  {                                 \
    uint16_t v;                     \
    memcpy(&v, in, 2);              \
    Out o = Convert(v);             \
    memcpy(out, &o, sizeof o);      \
    in += 2;                        \
    out += step;                    \
  }
    for (; n >= 16; n -= 16) {
      N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE
      N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE
      N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE
      N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE N7Q_TURN_ONE
    }
    for (; n > 0; --n) N7Q_TURN_ONE
#undef N7Q_TURN_ONE
  }
}

}  // namespace

int RotateBlit(const SurfaceDesc* s, const SurfaceDesc* d, int turns) {
  if (s == nullptr || d == nullptr || s->pixels == nullptr || d->pixels == nullptr) return 1;
  if (s->type != PixelRGB565 || (d->type != PixelRGB565 && d->type != PixelXRGB8888)) return 1;
  if ((turns != 1 && turns != 3) || s->width != d->height || s->height != d->width) return 1;
  if (s->width <= 0 || s->height <= 0) return 1;
  intptr_t bd = d->type == PixelRGB565 ? 2 : 4, pitch = d->pitch;
  uint8_t* base = static_cast<uint8_t*>(d->pixels);
  const uint8_t* src = static_cast<const uint8_t*>(s->pixels);
  // Source row y is destination column (width - 1 - y) read downwards for one turn, column y
  // read upwards for three.
  uint8_t* first = turns == 1 ? base + (d->width - 1) * bd : base + (d->height - 1) * pitch;
  intptr_t columnStep = turns == 1 ? -bd : bd, step = turns == 1 ? pitch : -pitch;
  if (bd == 2) {
    TurnRows<uint16_t, Same>(src, s->pitch, s->width, s->height, first, columnStep, step);
  } else {
    TurnRows<uint32_t, To8888>(src, s->pitch, s->width, s->height, first, columnStep, step);
  }
  return 0;
}
