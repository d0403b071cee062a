/* A Device handler for pause, unpause and exit: waits for the exit event (AutoStop's, or
   after asking to quit itself), then exits with the number of events seen. */
#include "sdk/n7q_app.h"

static int events;
static int exit_seen;

static int OnDeviceEvent(void* data, void* user) {
  events++;
  if ((int)(intptr_t)user == 2) exit_seen = 1;
  char line[96] = "";
  AppAppend(line, "device_events: event ");
  AppAppendInt(line, (int)(intptr_t)user);
  /* A queued event carries a pointer to its (possibly empty) payload copy, never NULL. */
  AppAppend(line, data ? ", data set" : ", data null");
  AppAppend(line, ", quit requested ");
  AppAppendInt(line, n7qDeviceQuitRequested());
  n7qDebugOutputString(line);
  return 0;
}

int AppMain(void) {
  int rc = 0;
  for (int event = 0; event < 3; ++event) rc |= n7qDeviceRegister(event, OnDeviceEvent, (void*)(intptr_t)event);
  AppPrintInt("device_events: register ", rc);
  int yields = 0;
  for (; yields < 20 && !exit_seen; ++yields) n7qDeviceYield(10);
  if (!exit_seen) {
    n7qDebugOutputString("device_events: asking to quit");
    n7qDeviceRequestQuit();
    for (int i = 0; i < 20 && !exit_seen; ++i) n7qDeviceYield(10);
  }
  AppPrintInt("device_events: yields before exit ", yields);
  AppPrintInt("device_events: exit seen ", exit_seen);
  n7qDeviceExit(10 + events);
  return 0;
}
