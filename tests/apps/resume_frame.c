/* A frame loop that stops once it has come back from the background: it counts its frames (a
   yield each), and the first frame after the unpause event ends it, reported, by returning.
   It writes ram://ready.txt once its handlers are registered; about a minute without coming
   back also ends it, reported as such. */
#include "sdk/n7q_app.h"

static volatile int paused, unpaused;

static int OnDeviceEvent(void* data, void* user) {
  int event = (int)(intptr_t)user;
  if (event == 0) paused = 1;
  if (event == 1 && paused) unpaused = 1;
  return 0;
}

int AppMain(void) {
  int rc = n7qDeviceRegister(0, OnDeviceEvent, (void*)(intptr_t)0);
  rc |= n7qDeviceRegister(1, OnDeviceEvent, (void*)(intptr_t)1);
  AppPrintInt("resume_frame: register ", rc);
  uint32_t f = n7qFileOpen("ram://ready.txt", "wb");
  if (f) {
    n7qFileWrite("ready\n", 6, 1, f);
    n7qFileClose(f);
  }
  int frames = 0, back = 0;
  for (int i = 0; i < 3000 && !back; ++i) {
    int seen = unpaused;  /* the unpause came before this frame started */
    n7qDeviceYield(20);
    ++frames;
    back = seen;
  }
  AppPrintInt("resume_frame: paused ", paused);
  AppPrintInt("resume_frame: frame after coming back ", back);
  return 0;
}
