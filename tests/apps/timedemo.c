/* The timedemo as an application image: the engine draws into the application surface
   (RGB565) and presents each frame through the loader. Prints "timedemo: ms <ms>" and
   "timedemo: checksum <sum>" and ends with exit code 0. With [Timedemo] ClockReads = N it
   also reads the loader's clock N times a frame, as a game times its own work. */
#include "sdk/n7q_app.h"
#include "timedemo_engine.h"

static uint16_t* Surface(void) { return (uint16_t*)n7qSurfacePtr(); }
static int32_t clock_reads;
static volatile int64_t clock_sink;

static void Present(void) {
  for (int32_t i = 0; i < clock_reads; ++i) clock_sink = n7qTimerGetMs();
  n7qSurfaceShow();
}
static int64_t Ms(void) { return n7qTimerGetMs(); }

int AppMain(void) {
  if (n7qConfigGetInt("Timedemo", "ClockReads", &clock_reads) != 0) clock_reads = 0;
  if (n7qSurfaceSetup(0x422, 0, NULL, 4) != 0) return 1;
  TimedemoPlatform p = {Surface, Present, Ms, n7qSurfaceGetInt(0), n7qSurfaceGetInt(1), n7qSurfaceGetInt(2)};
  uint16_t* texture = n7qMalloc(kTimedemoTexture * kTimedemoTexture * 2);
  if (!texture) return 2;
  uint32_t checksum = 0;
  int64_t ms = TimedemoRun(&p, texture, &checksum);
  n7qFree(texture);
  AppPrintInt("timedemo: ms ", (int)ms);
  AppPrintInt("timedemo: checksum ", (int)checksum);
  n7qDeviceExit(0);
  return 0;
}
