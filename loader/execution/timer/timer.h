// Timer module: the elapsed-time clock and application timers.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"

typedef int (N7Q_APPCALL *TimerCallback)(void* reserved, void* user);

int TimerInit();
void TimerTerminate();
// Milliseconds since the Timer module started.
int64_t TimerElapsedMs();
// Schedules callback(NULL, user) ms after now; 0 on success.
N7Q_APPCALL int n7qTimerSet(uint32_t ms, TimerCallback callback, void* user);
