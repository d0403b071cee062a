/* The timedemo's renderer (see timedemo_engine.h). */
#include "timedemo_engine.h"

/* sin(2 pi i / 256) * 256, a quarter wave; the rest by symmetry. */
static const int16_t kQuarterSine[65] = {
    0,   6,   13,  19,  25,  31,  38,  44,  50,  56,  62,  68,  74,  80,  86,  92,  98,
    104, 109, 115, 121, 126, 132, 137, 142, 147, 152, 157, 162, 167, 172, 177, 181, 185,
    190, 194, 198, 202, 206, 209, 213, 216, 220, 223, 226, 229, 231, 234, 237, 239, 241,
    243, 245, 247, 248, 250, 251, 252, 253, 254, 255, 255, 256, 256, 256};

/* A turn has 256 steps and results run from -256 to 256. The second quarter reads the table
   backwards: angle 100 takes entry 28, which is 162. Angles 64 and 192 need entry 64, hence 65
   entries. */
static int32_t Sine(uint32_t angle) {
  angle &= 255;
  if (angle < 64) return kQuarterSine[angle];
  if (angle < 128) return kQuarterSine[128 - angle];
  if (angle < 192) return -kQuarterSine[angle - 128];
  return -kQuarterSine[256 - angle];
}

static void MakeTexture(uint16_t* t) {
  for (int y = 0; y < kTimedemoTexture; ++y)
    for (int x = 0; x < kTimedemoTexture; ++x) {
      unsigned checker = ((x >> 5) ^ (y >> 5)) & 1;
      unsigned r = checker ? 31 : (unsigned)(x >> 3), g = (unsigned)((x ^ y) >> 2), b = checker ? (unsigned)(y >> 3) : 8;
      t[y * kTimedemoTexture + x] = (uint16_t)(r << 11 | g << 5 | b);
    }
}

/* One frame: each row walks the texture along a rotated, scaled step (16.16 fixed point);
   a light term darkens the far rows, as a floor's fog would. */
static void DrawFrame(uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, const uint16_t* texture,
                      uint32_t frame) {
  /* The cosine is the sine a quarter turn ahead; 256 frames make one rotation. */
  int32_t c = Sine(frame + 64), s = Sine(frame);
  /* The halved sine adds -128..128, so zoom stays within 256..512. */
  int32_t zoom = 384 + (Sine(frame * 3) >> 1); /* 256 = 1:1 */
  int32_t du = c * zoom, dv = s * zoom;       /* per pixel along a row, 16.16 */
  /* Chosen so that the pixel at (width / 2, height / 2) samples (frame << 17, frame << 16): the
     centre drifts two texels a frame in u and one in v. */
  int32_t u0 = (int32_t)(frame << 17) - du * (width / 2) + dv * (height / 2);
  int32_t v0 = (int32_t)(frame << 16) - dv * (width / 2) - du * (height / 2);
  for (int32_t y = 0; y < height; ++y) {
    uint16_t* row = (uint16_t*)((uint8_t*)pixels + y * pitch);
    /* One row down is the row's step turned by a quarter: (-dv, du). */
    int32_t u = u0 - dv * y, v = v0 + du * y;
    uint32_t fog = 16 + (uint32_t)(y * 16 / height); /* 16..31 of 32 */
    for (int32_t x = 0; x < width; ++x, u += du, v += dv) {
      /* The masks wrap both coordinates, so the texture repeats; 255 and the shift by 8 hold only
         for an edge of 256. */
      uint32_t texel = texture[((uint32_t)v >> 16 & 255) << 8 | ((uint32_t)u >> 16 & 255)];
      /* Channels are scaled apart so that none spills into its neighbour: red 31 at fog 16 gives
         15. */
      uint32_t r = (texel >> 11) * fog >> 5, g = (texel >> 5 & 63) * fog >> 5, b = (texel & 31) * fog >> 5;
      row[x] = (uint16_t)(r << 11 | g << 5 | b);
    }
  }
}

int64_t TimedemoRun(const TimedemoPlatform* p, uint16_t* texture, uint32_t* checksum) {
  MakeTexture(texture);
  int64_t start = p->ms();
  uint16_t* pixels = 0;
  for (uint32_t frame = 0; frame < kTimedemoFrames; ++frame) {
    pixels = p->surface();
    if (!pixels) return -1;
    DrawFrame(pixels, p->width, p->height, p->pitch, texture, frame);
    p->present();
  }
  int64_t ms = p->ms() - start;
  /* Summed after the clock is read, so this costs no measured time. The sum wraps at 32 bits and
     depends on pixel order. */
  uint32_t sum = 0;
  for (int32_t y = 0; y < p->height; ++y) {
    const uint16_t* row = (const uint16_t*)((const uint8_t*)pixels + y * p->pitch);
    for (int32_t x = 0; x < p->width; ++x) sum = sum * 31 + row[x];
  }
  *checksum = sum;
  return ms;
}
