/* Shows the loader's error dialog through n7qDebugShowError and prints every answer. Its
   [Dialog] section gives the choice set (Set, default 2), how many dialogs in a row (Count,
   default 1), the debug text scale (Scale, default 1) and, with Long = 1, a text of 60 lines
   instead of "Disk full". With Hold = 1 it first draws "Hi" in green at (0, 0) with the debug
   font, presents it, prints "dialog: drawn" and waits for a file named "release" in the data
   folder (at most 20 s). Showing the cursor (Pointer property 1 = 0) just before the first
   dialog is the driving test's cue to start its events. */
#include "sdk/n7q_app.h"


static char long_text[60 * 12];

int AppMain(void) {
  int32_t set = 2, count = 1, scale = 1, longText = 0, hold = 0;
  n7qConfigGetInt("Dialog", "Set", &set);
  n7qConfigGetInt("Dialog", "Count", &count);
  n7qConfigGetInt("Dialog", "Scale", &scale);
  n7qConfigGetInt("Dialog", "Long", &longText);
  n7qConfigGetInt("Dialog", "Hold", &hold);
  const char* text = "Disk full";
  if (longText) {
    char* p = long_text;
    for (int i = 1; i <= 60; i++) p = AppAppend(AppAppendInt(AppAppend(p, "line "), i), "\n");
    text = long_text;
  }
  AppPrintInt("dialog: setup ", n7qSurfaceSetup(0x422, 0, NULL, 0));
  AppPrintInt("dialog: width ", n7qSurfaceGetInt(0));
  AppPrintInt("dialog: height ", n7qSurfaceGetInt(1));
  n7qDebugSetInt(4, scale);
  n7qDebugPrint(0, 0, "`x00ff00Hi", 0);
  if (hold) {
    n7qSurfaceShow();
    n7qDebugOutputString("dialog: drawn");
    for (int i = 0; i < 1000 && !n7qFileCheckExists("release"); i++) n7qDeviceYield(20);
  }
  n7qPointerSetInt(1, 0);
  n7qDebugOutputString("dialog: showing");
  for (int i = 0; i < count; i++) AppPrintInt("dialog: answer ", n7qDebugShowError(set, text));
  n7qDeviceExit(0);
  return 0;
}
