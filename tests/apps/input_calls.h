/* What the input test applications share: a line printer and the dump of one frame's states
   (the non-zero key and button states, the pointer position when it changed, the queued
   characters). */
#include "sdk/n7q_app.h"

static char line[96];

static void Print3(const char* a, int x, const char* b, int y, const char* c, int z) {
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, a), x), b), y), c), z);
  n7qDebugOutputString(line);
}

/* Updates both modules and prints the frame; *lastX / *lastY hold the position printed last.
   A character line ends in " 0" when charZero is set. */
static void PrintFrame(int frame, int* lastX, int* lastY, int charZero) {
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
  if (n7qPointerGetX() != *lastX || n7qPointerGetY() != *lastY) {
    *lastX = n7qPointerGetX();
    *lastY = n7qPointerGetY();
    Print3("frame ", frame, " pointer ", *lastX, " ", *lastY);
  }
  for (unsigned short c = n7qKeyboardGetChar(); c != 0xFFFF; c = n7qKeyboardGetChar()) {
    line[0] = 0;
    AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, "frame "), frame), " char "), c);
    if (charZero) AppAppend(line, " 0");
    n7qDebugOutputString(line);
  }
}
