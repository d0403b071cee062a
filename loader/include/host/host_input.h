// Keyboard, pointer, accelerometer and vibration roles.
// Role words: keyboard pointer accelerometer vibra
#pragma once

#include <stdint.h>

int HostKeyboardInit();
void HostKeyboardTerminate();
void HostKeyboardPoll();
int HostKeyboardGetInt(int property);
// 1 with an error where the host sets nothing.
int HostKeyboardSetInt(int property, int value);
// Writes the key's display name into buffer (with its terminator when terminate is set).
int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate);
// The real KeyId used for abstract key 200-210 when no setting names one.
int HostKeyboardDefaultAbsKey(int abstractKey);

int HostPointerInit();
void HostPointerTerminate();
int HostPointerGetInt(int property);
int HostPointerSetInt(int property, int value);

// 0 when a source exists, 1 otherwise (the module stays off).
int HostAccelerometerInit();
void HostAccelerometerTerminate();
int HostAccelerometerStart();
void HostAccelerometerStop();
int HostAccelerometerGetInt(int property);
void HostAccelerometerPoll(int64_t now);

// 1 leaves the Vibra module off.
int HostVibraInit();
void HostVibraTerminate();
int HostVibraGetInt(int property);
int HostVibraSetInt(int property, int value);
int HostVibraVibrate(int level, int ms);
void HostVibraStop();
void HostVibraPoll(int64_t now);
