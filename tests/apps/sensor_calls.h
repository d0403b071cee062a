/* What the sensor test applications share: a line printer. */
#ifndef SENSOR_CALLS_H
#define SENSOR_CALLS_H

#include "sdk/n7q_app.h"

/* Builds a line of labels and numbers in one shared buffer, emptied before each use, and prints
   it; the appends take no size, so everything must fit 96 bytes. */
static char line[96];

static void Print3(const char* a, int x, const char* b, int y, const char* c, int z) {
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, a), x), b), y), c), z);
  n7qDebugOutputString(line);
}

static void Print2(const char* a, int x, const char* b, int y) {
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, a), x), b), y);
  n7qDebugOutputString(line);
}

#endif
