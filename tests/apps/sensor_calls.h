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
