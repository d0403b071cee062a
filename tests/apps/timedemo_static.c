/* The timedemo as a plain static ARM Linux program: the same engine draws into a buffer of
   its own, and each present copies the frame into a second buffer, as presenting onto a
   device of the application's type does (320 x 480, the loader's size off screen). Prints
   "timedemo: ms <ms>" and "timedemo: checksum <sum>". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "timedemo_engine.h"

enum { kWidth = 320, kHeight = 480 };
static uint16_t frame[kWidth * kHeight], device[kWidth * kHeight];

static uint16_t* Surface(void) { return frame; }
static void Present(void) { memcpy(device, frame, sizeof frame); }
static int64_t Ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(void) {
  TimedemoPlatform p = {Surface, Present, Ms, kWidth, kHeight, kWidth * 2};
  uint16_t* texture = malloc(kTimedemoTexture * kTimedemoTexture * 2);
  if (!texture) return 2;
  uint32_t checksum = 0;
  int64_t ms = TimedemoRun(&p, texture, &checksum);
  free(texture);
  printf("timedemo: ms %d\ntimedemo: checksum %d\n", (int)ms, (int)checksum);
  return device[0] == frame[0] ? 0 : 3;
}
