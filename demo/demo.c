/* The bundled demo: greets through the runtime, shows that its calls reach the loader, draws
   a picture on its surface (a colour ramp, a frame and the letters N7Q), holds it for a
   moment and ends with exit code 42. */
#include "sdk/n7q_app.h"

int counter = 3;              /* in the data part of a split image */
const char* greeting = "Hello from the n7q demo application";  /* a word the loader rebases */

enum { kSurfaceRGB565 = 0x422, kShowMs = 1500, kYieldMs = 50, kBorder = 6 };

/* The letters, 5 x 7 cells each, one row of bits a byte (bit 4 the left column). */
static const unsigned char kLetters[3][7] = {
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},  /* N */
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  /* 7 */
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  /* Q */
};

static void Fill(uint16_t* pixels, int pitch, int x0, int y0, int w, int h, uint16_t colour) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) pixels[y * pitch + x] = colour;
}

static void Draw(void) {
  if (n7qSurfaceSetup(kSurfaceRGB565, 0, NULL, 0) != 0) return;
  uint16_t* pixels = n7qSurfacePtr();
  int width = n7qSurfaceGetInt(0), height = n7qSurfaceGetInt(1);
  int pitch = n7qSurfaceGetInt(2) / 2;
  if (!pixels || width <= 2 * kBorder || height <= 2 * kBorder) return;
  /* Red grows to the right, blue downwards, green along the diagonal. */
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * pitch + x] = (uint16_t)n7qSurfaceConvertRGB((unsigned)(x * 255 / width), (unsigned)((x + y) * 127 / (width + height)),
                                                            (unsigned)(y * 255 / height));
  uint16_t white = (uint16_t)n7qSurfaceConvertRGB(255, 255, 255);
  Fill(pixels, pitch, 0, 0, width, kBorder, white);
  Fill(pixels, pitch, 0, height - kBorder, width, kBorder, white);
  Fill(pixels, pitch, 0, 0, kBorder, height, white);
  Fill(pixels, pitch, width - kBorder, 0, kBorder, height, white);
  /* The letters across the middle: 3 x 5 cells and 2 gaps, so a cell is width / 19. */
  int cell = width / 19, left = (width - 17 * cell) / 2, top = (height - 7 * cell) / 2;
  uint16_t ink = (uint16_t)n7qSurfaceConvertRGB(255, 240, 64);
  for (int letter = 0; letter < 3; ++letter)
    for (int row = 0; row < 7; ++row)
      for (int column = 0; column < 5; ++column)
        if (kLetters[letter][row] & (0x10 >> column))
          Fill(pixels, pitch, left + (letter * 6 + column) * cell, top + row * cell, cell, cell, ink);
  if (n7qSurfaceShow() == 0) n7qDebugOutputString("demo: drew N7Q on its surface");
}

int AppMain(void) {
  n7qDebugOutputString(greeting);
  char line[64];
  line[0] = 0;
  AppAppend(line, "demo: counter ");
  AppAppendInt(line, counter * 14);
  n7qDebugOutputString(line);
  Draw();
  int64_t start = n7qTimerGetMs();
  while (n7qTimerGetMs() - start < kShowMs) n7qDeviceYield(kYieldMs);
  n7qDebugOutputString("demo: exiting with code 42");
  n7qDeviceExit(42);
  return 42;
}
