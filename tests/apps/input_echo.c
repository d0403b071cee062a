/* Prints what the Keyboard and Pointer modules give over a run of frames: each frame's
   non-zero key and button states, the pointer position when it changed and the characters
   queued; then the Keyboard and Pointer events delivered at one yield. Showing the cursor
   (Pointer property 1 = 0) is the driving test's cue to start its events, one batch per
   keyboard update. */
#include "device_calls.h"

int n7qKeyboardUpdate(void);
int n7qKeyboardGetState(int key);
unsigned short n7qKeyboardGetChar(void);
int n7qKeyboardRegister(int event, EventFunction callback, void* user);
int n7qPointerUpdate(void);
int n7qPointerGetState(int button);
int n7qPointerGetX(void);
int n7qPointerGetY(void);
int n7qPointerSetInt(int property, int value);
int n7qPointerGetInt(int property);
int n7qPointerRegister(int event, EventFunction callback, void* user);

static char line[96];

static void Print3(const char* a, int x, const char* b, int y, const char* c, int z) {
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, a), x), b), y), c), z);
  n7qDebugOutputString(line);
}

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
    n7qKeyboardUpdate();
    n7qPointerUpdate();
    for (int key = 1; key <= 210; key++) {
      int s = n7qKeyboardGetState(key);
      if (s) Print3("frame ", frame, " key ", key, " state ", s);
    }
    for (int b = 0; b < 5; b++) {
      int s = n7qPointerGetState(b);
      if (s) Print3("frame ", frame, " button ", b, " state ", s);
    }
    if (n7qPointerGetX() != lastX || n7qPointerGetY() != lastY) {
      lastX = n7qPointerGetX();
      lastY = n7qPointerGetY();
      Print3("frame ", frame, " pointer ", lastX, " ", lastY);
    }
    for (unsigned short c = n7qKeyboardGetChar(); c != 0xFFFF; c = n7qKeyboardGetChar())
      Print3("frame ", frame, " char ", c, " ", 0);
  }
  n7qPointerSetInt(1, 1);
  AppPrintInt("cursor hidden ", n7qPointerGetInt(1));
  n7qDeviceYield(0);
  n7qDeviceExit(0);
  return 0;
}
