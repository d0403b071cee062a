/* A small software renderer in the manner of a game's timedemo: a fixed number of frames of a
   textured, rotating and zooming floor drawn as 5-6-5 pixels with integer arithmetic, each
   frame presented. The same source runs as an application image (timedemo.c, through the
   loader) and as a plain static program (timedemo_static.c); each front end gives the engine
   its surface, its present and its clock. */
#ifndef TIMEDEMO_ENGINE_H
#define TIMEDEMO_ENGINE_H

#include <stdint.h>

typedef struct {
  uint16_t* (*surface)(void); /* the pixels to draw the next frame into */
  void (*present)(void);
  int64_t (*ms)(void);
  int32_t width, height, pitch; /* pitch in bytes */
} TimedemoPlatform;

enum { kTimedemoFrames = 3000, kTimedemoTexture = 256 };

/* Draws the frames; returns the milliseconds they took and, through checksum, a sum of the
   last frame's pixels (both sides must draw the same thing). */
int64_t TimedemoRun(const TimedemoPlatform* p, uint16_t* texture, uint32_t* checksum);

#endif
