/* Prints what the Keyboard and Pointer modules give over a run of frames: each frame's
   non-zero key and button states, the pointer position when it changed and the characters
   queued; then the Keyboard and Pointer events delivered at one yield. Showing the cursor
   (Pointer property 1 = 0) is the driving test's cue to start its events, one batch per
   keyboard update. */
#include "input_calls.h"

static int OnKey(void* data, void* user) {
  const int* d = (const int*)data;
  Print3("event key ", d[0], " down ", d[1], " kind ", (int)(long)user);
  return 0;
}
static int OnChar(void* data, void* user) {
  (void)user;
  Print3("event char ", *(const unsigned short*)data, " ", 0, " ", 0);
  return 0;
}
static int OnButton(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  Print3("event button ", d[0], " down ", d[1], " at ", d[2] * 1000 + d[3]);
  return 0;
}
static int OnMotion(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  Print3("event motion ", d[0], " ", d[1], " ", 0);
  return 0;
}

int AppMain(void) {
  n7qKeyboardRegister(0, OnKey, 0);
  n7qKeyboardRegister(1, OnChar, 0);
  n7qPointerRegister(0, OnButton, 0);
  n7qPointerRegister(1, OnMotion, 0);
  AppPrintInt("cursor hidden ", n7qPointerGetInt(1));
  n7qPointerSetInt(1, 0);
  AppPrintInt("cursor hidden ", n7qPointerGetInt(1));
  int lastX = -1, lastY = -1;
  for (int frame = 0; frame < 12; frame++) {
    PrintFrame(frame, &lastX, &lastY, 1);
  }
  n7qPointerSetInt(1, 1);
  AppPrintInt("cursor hidden ", n7qPointerGetInt(1));
  n7qDeviceYield(0);
  n7qDeviceExit(0);
  return 0;
}
