/* What the sensor test applications share: the n7qSoundRecord table and a line printer. */
#ifndef SENSOR_CALLS_H
#define SENSOR_CALLS_H

#include "sdk/n7q_app.h"

/* The n7qSoundRecord table. */
typedef void (*SoundRecordCallback)(SoundRecordInfo* info, void* user);
typedef struct {
  int (*reserved)(void);
  int (*getError)(void);
  int (*getInt)(int property);
  int (*setInt)(int property, int value);
  int (*start)(SoundRecordCallback callback, void* user);
  int (*stop)(void);
} SoundRecordTable;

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
