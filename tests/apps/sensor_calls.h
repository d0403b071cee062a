/* Accelerometer, Vibra and extension calls of the sensor test applications. */
#ifndef SENSOR_CALLS_H
#define SENSOR_CALLS_H

#include "device_calls.h"

int n7qKeyboardRegister(int event, EventFunction callback, void* user);

int n7qAccelerometerGetError(void);
int n7qAccelerometerGetInt(int property);
int n7qAccelerometerGetX(void);
int n7qAccelerometerGetY(void);
int n7qAccelerometerGetZ(void);
int n7qAccelerometerStart(void);
void n7qAccelerometerStop(void);
int n7qVibraGetError(void);
int n7qVibraVibrate(int level, int ms);
int n7qExtGet(const char* name, void* table, unsigned tableBytes);

/* The n7qSoundRecord table. */
typedef struct {
  const short* samples;
  int count;
  int reserved;
} SoundRecordInfo;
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
