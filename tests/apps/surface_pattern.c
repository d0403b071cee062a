/* Draws a known pattern on a surface of the pixel type and direction of its [Pattern]
   section (Type, Direction), presents it, prints what it did, and holds the picture until a
   file named "release" appears in the data folder (exit 5) or 20 s pass (exit 6). With
   HoldShow = 1 it presents only once a file named "show" appears there, after writing the file
   "drawn" and saying so: what the screen shows of a drawn frame that was not presented. With
   Ask = 1 it asks for a line of text after the present (loader_wince's n7qOSReadString) and
   prints the answer: what the screen shows behind the dialog.

   Pixel (x, y) of the application surface: red (x * 5) & 255, green (y * 3) & 255, blue 200
   on the squares of a 16-pixel checkerboard whose corner square is dark, else 40; packed here,
   by the pixel type's rule, not by the loader. */
#include "sdk/n7q_app.h"

enum { kRGB565 = 0x422, kXRGB8888 = 0x445, kHoldSteps = 1000, kStepMs = 20 };

static uint32_t Pack(int type, unsigned r, unsigned g, unsigned b) {
  if (type == kRGB565) return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

int AppMain(void) {
  int32_t type = kRGB565, direction = 0, holdShow = 0;
  n7qConfigGetInt("Pattern", "Type", &type);
  n7qConfigGetInt("Pattern", "Direction", &direction);
  n7qConfigGetInt("Pattern", "HoldShow", &holdShow);
  AppPrintInt("surface_pattern: setup ", n7qSurfaceSetup((uint32_t)type, 0, NULL, direction));
  int width = n7qSurfaceGetInt(0), height = n7qSurfaceGetInt(1), pitch = n7qSurfaceGetInt(2);
  unsigned char* pixels = n7qSurfacePtr();
  if (!pixels) {
    n7qDebugOutputString("surface_pattern: no pixels");
    return 1;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned b = ((x >> 4) ^ (y >> 4)) & 1 ? 200 : 40;
      uint32_t v = Pack(type, (unsigned)(x * 5) & 255, (unsigned)(y * 3) & 255, b);
      if (type == kRGB565)
        ((uint16_t*)(pixels + y * pitch))[x] = (uint16_t)v;
      else
        ((uint32_t*)(pixels + y * pitch))[x] = v;
    }
  AppPrintInt("surface_pattern: width ", width);
  AppPrintInt("surface_pattern: height ", height);
  if (holdShow) {
    uint32_t drawn = n7qFileOpen("drawn", "wb");
    if (drawn) n7qFileClose(drawn);
    n7qDebugOutputString("surface_pattern: drawn, not shown");
    for (int i = 0; i < kHoldSteps && !n7qFileCheckExists("show"); ++i) n7qDeviceYield(kStepMs);
  }
  AppPrintInt("surface_pattern: shown ", n7qSurfaceShow());
  int32_t ask = 0;
  n7qConfigGetInt("Pattern", "Ask", &ask);
  struct {
    const char* (*read)(const char* prompt, int32_t flags);  /* the table's first entry */
  } input;
  if (ask && n7qExtGet("n7qOSReadString", &input, sizeof input) == 0) {
    char line[300] = "surface_pattern: asked ";
    n7qDebugOutputString(AppAppend(line, input.read("Name?", 0)));
  }
  for (int i = 0; i < kHoldSteps; ++i) {
    if (n7qFileCheckExists("release")) {
      n7qDeviceExit(5);
      return 5;
    }
    n7qDeviceYield(kStepMs);
  }
  n7qDebugOutputString("surface_pattern: never released");
  n7qDeviceExit(6);
  return 6;
}
