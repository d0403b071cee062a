/* Timers and a Debug handler: counts the calls, and the callbacks call back into the runtime. */
#include "sdk/n7q_app.h"

static int timer_calls;
static int debug_calls;

static int OnTimer(void* reserved, void* user) {
  timer_calls++;
  /* Calls into the runtime from inside a callback, and re-arms itself twice. */
  AppPrintInt("callbacks: timer tick, user ", (int)(intptr_t)user);
  if (timer_calls < 3) n7qTimerSet(5, OnTimer, (void*)((intptr_t)user + 1));
  return 0;
}

static int OnDebugReport(void* data, void* user) {
  debug_calls++;
  n7qDebugOutputString("callbacks: debug handler saw the report");
  return 0; /* handled: the report goes no further */
}

int AppMain(void) {
  AppPrintInt("callbacks: register ", n7qDebugRegister(1, OnDebugReport, 0));
  AppPrintInt("callbacks: timer set ", n7qTimerSet(10, OnTimer, (void*)40));
  for (int i = 0; i < 50 && timer_calls < 3; ++i) n7qDeviceYield(10);
  AppPrintInt("callbacks: show error answered ", n7qDebugShowError(0, "callbacks: a report"));
  AppPrintInt("callbacks: timer calls ", timer_calls);
  AppPrintInt("callbacks: debug calls ", debug_calls);
  n7qDeviceExit(timer_calls * 10 + debug_calls);
  return 0;
}
