/* Device, timer and Debug calls of the device test applications. */
#ifndef DEVICE_CALLS_H
#define DEVICE_CALLS_H

#include "sdk/n7q_app.h"

/* Declares the C calls with which a test application sets timers, registers event handlers, yields
   and asks to quit. The user pointer given at registration comes back as the callback's second
   argument, so one function can serve several events. */
typedef int (*TimerFunction)(void* reserved, void* user);
typedef int (*EventFunction)(void* data, void* user);

int n7qDeviceLaunch(const char* name, const char* appendText, const char* prependText);
void n7qDeviceYield(int ms);
int n7qDeviceQuitRequested(void);
int n7qTimerSet(uint32_t ms, TimerFunction callback, void* user);
int n7qDebugRegister(int event, EventFunction callback, void* user);
int n7qDebugShowError(int choiceSet, const char* text);
int n7qDeviceRegister(int event, EventFunction callback, void* user);
void n7qDeviceRequestQuit(void);
uint32_t n7qCryptoRandom(void);
int n7qCryptoGetError(void);

#endif
