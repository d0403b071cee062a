/* A frame of the surface's size drawn 100 times into a buffer of the application's own
   (n7qMalloc), then 100 times into the surface (n7qSurfacePtr) with each frame presented
   (n7qSurfaceShow), six rounds interleaved, on an RGB565 application surface. Each round then
   draws 100 frames into the surface without presenting them and presents 100 without drawing,
   to tell the present's own cost from what it does to the drawing. Prints "frame_bench: width
   <w>", "... height <h>", for each round "frame_bench: round own ms <ms>", "frame_bench: round
   surface ms <ms>", "frame_bench: round drawn ms <ms>" and "frame_bench: round shown ms <ms>",
   then "frame_bench: own ms <total>" and "frame_bench: surface ms <total>" (the sums over the
   rounds) and ends with exit code 0. */
#include "sdk/n7q_app.h"

enum { kRGB565 = 0x422, kRounds = 6, kFrames = 100 };

/* One frame of a moving gradient, each pixel's colour worked out and packed as 5-6-5, as a
   game's own drawing would be. */
static void Draw(uint16_t* pixels, int width, int height, int pitch, int frame) {
  for (int y = 0; y < height; ++y) {
    uint16_t* row = (uint16_t*)((unsigned char*)pixels + y * pitch);
    unsigned g = (unsigned)(2 * y + frame) & 255;
    for (int x = 0; x < width; ++x) {
      unsigned r = (unsigned)(x + frame) & 255, b = (unsigned)(x ^ y) & 255;
      row[x] = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    }
  }
}

int AppMain(void) {
  if (n7qSurfaceSetup(kRGB565, 0, NULL, 4) != 0) return 1;
  int width = n7qSurfaceGetInt(0), height = n7qSurfaceGetInt(1), pitch = n7qSurfaceGetInt(2);
  uint16_t* own = n7qMalloc((uint32_t)(pitch * height));
  if (!own) return 2;
  int64_t ownMs = 0, surfaceMs = 0, roundOwn[kRounds], roundSurface[kRounds], roundDrawn[kRounds], roundShown[kRounds];
  for (int round = 0; round < kRounds; ++round) {
    int64_t start = n7qTimerGetMs();
    for (int frame = 0; frame < kFrames; ++frame) Draw(own, width, height, pitch, frame);
    int64_t middle = n7qTimerGetMs();
    for (int frame = 0; frame < kFrames; ++frame) {
      uint16_t* pixels = n7qSurfacePtr();
      if (!pixels) return 3;
      Draw(pixels, width, height, pitch, frame);
      n7qSurfaceShow(); /* a present may move the pixels: asked again each frame */
    }
    int64_t end = n7qTimerGetMs();
    for (int frame = 0; frame < kFrames; ++frame) {
      uint16_t* pixels = n7qSurfacePtr();
      if (!pixels) return 3;
      Draw(pixels, width, height, pitch, frame);
    }
    int64_t drawn = n7qTimerGetMs();
    for (int frame = 0; frame < kFrames; ++frame) n7qSurfaceShow();
    int64_t shown = n7qTimerGetMs();
    roundOwn[round] = middle - start;
    roundSurface[round] = end - middle;
    roundDrawn[round] = drawn - end;
    roundShown[round] = shown - drawn;
    ownMs += middle - start;
    surfaceMs += end - middle;
  }
  n7qFree(own);
  AppPrintInt("frame_bench: width ", width);
  AppPrintInt("frame_bench: height ", height);
  for (int round = 0; round < kRounds; ++round) {
    AppPrintInt("frame_bench: round own ms ", (int)roundOwn[round]);
    AppPrintInt("frame_bench: round surface ms ", (int)roundSurface[round]);
    AppPrintInt("frame_bench: round drawn ms ", (int)roundDrawn[round]);
    AppPrintInt("frame_bench: round shown ms ", (int)roundShown[round]);
  }
  AppPrintInt("frame_bench: own ms ", (int)ownMs);
  AppPrintInt("frame_bench: surface ms ", (int)surfaceMs);
  n7qDeviceExit(0);
  return 0;
}
