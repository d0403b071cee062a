/* Prints the Keyboard and Pointer events and each frame's non-zero key and button states,
   pointer position (when changed) and queued characters, while a test drives the window from
   outside. Before frame N it prints "ready N" and waits: a frame ends 300 ms after its first
   event, so a batch the test sends at once lands in one frame. */
#include "input_calls.h"

enum { kFrames = 7, kSettleMs = 1000, kPollMs = 20, kBatchMs = 300, kGiveUpMs = 30000 };

/* Events from before the first "ready" (the window appearing under the pointer) are not the
   test's. */
static int armed;
static int seen;

static void Print2(const char* a, int x, const char* b, int y) {
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, a), x), b), y);
  n7qDebugOutputString(line);
}

static int OnKey(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  if (armed) {
    seen = 1;
    Print2("event key ", d[0], " down ", d[1]);
  }
  return 0;
}
static int OnChar(void* data, void* user) {
  (void)user;
  if (armed) {
    seen = 1;
    AppPrintInt("event char ", *(const unsigned short*)data);
  }
  return 0;
}
static int OnButton(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  if (armed) {
    seen = 1;
    Print3("event button ", d[0], " down ", d[1], " at ", d[2] * 1000 + d[3]);
  }
  return 0;
}
static int OnMotion(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  if (armed) {
    seen = 1;
    Print2("event motion ", d[0], " ", d[1]);
  }
  return 0;
}

int AppMain(void) {
  n7qKeyboardRegister(0, OnKey, 0);
  n7qKeyboardRegister(1, OnChar, 0);
  n7qPointerRegister(0, OnButton, 0);
  n7qPointerRegister(1, OnMotion, 0);
  n7qDeviceYield(kSettleMs);
  n7qKeyboardUpdate();
  n7qPointerUpdate();
  while (n7qKeyboardGetChar() != 0xFFFF) {
  }
  int lastX = n7qPointerGetX(), lastY = n7qPointerGetY();
  armed = 1;
  for (int frame = 0; frame < kFrames; frame++) {
    AppPrintInt("ready ", frame);
    seen = 0;
    for (int waited = 0; !seen; waited += kPollMs) {
      if (waited >= kGiveUpMs) {
        AppPrintInt("no input before frame ", frame);
        n7qDeviceExit(1);
        return 1;
      }
      n7qDeviceYield(kPollMs);
    }
    n7qDeviceYield(kBatchMs);
    PrintFrame(frame, &lastX, &lastY, 0);
  }
  n7qDebugOutputString("done");
  n7qDeviceExit(0);
  return 0;
}
