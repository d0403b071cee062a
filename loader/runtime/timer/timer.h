// Timer module: the loader's millisecond clock and the application's one-shot timers,
// fired from Yield on the yielding application thread.
#pragma once

#include <stdint.h>

#include "error_state.h"
#include "module_state.h"
#include "n7q_abi.h"

// An application timer function, called as callback(NULL, user).
typedef int (N7Q_APPCALL *TimerCallback)(void* reserved, void* user);

enum { kTimerQueueSize = 32, kTimerStateBlockId = kStateBlockTimer, kTimerErrorDevice = kErrTimer };

int TimerInit();
void TimerTerminate();

// Milliseconds since the first Timer start of the process.
int64_t TimerElapsedMs();
// Fires every timer due at now; the last callback's result.
int TimerFireDue(int64_t now);
// Milliseconds until the earliest pending timer: INT_MAX when none, 0 when overdue.
int TimerMsUntilNext(int64_t now);

N7Q_APPCALL int n7qTimerSet(uint32_t ms, TimerCallback callback, void* user);
N7Q_APPCALL int n7qTimerCancel(TimerCallback callback, void* user);
N7Q_APPCALL int64_t n7qTimerGetMs();
N7Q_APPCALL int64_t n7qTimerGetRunMs();
N7Q_APPCALL int64_t n7qTimerGetUTC();
N7Q_APPCALL int64_t n7qTimerGetLocaltimeOffset();
N7Q_APPCALL int n7qTimerGetInt(int property);
