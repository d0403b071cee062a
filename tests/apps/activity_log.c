/* Logs its Device events (pause, unpause, exit) into ram://activity.txt, one word a line,
   after writing ram://ready.txt once its handlers are registered; yields until the exit event
   comes (or about a minute has gone by), then ends by returning. */
#include "sdk/n7q_app.h"

static int exit_seen;

static void Append(const char* name, const char* text, int length) {
  uint32_t f = n7qFileOpen(name, "ab");
  if (!f) return;
  n7qFileWrite(text, length, 1, f);
  n7qFileClose(f);
}

static int OnDeviceEvent(void* data, void* user) {
  int event = (int)(intptr_t)user;
  if (event == 0) Append("ram://activity.txt", "pause\n", 6);
  if (event == 1) Append("ram://activity.txt", "unpause\n", 8);
  if (event == 2) {
    Append("ram://activity.txt", "exit\n", 5);
    exit_seen = 1;
  }
  return 0;
}

int AppMain(void) {
  int rc = 0;
  for (int event = 0; event < 3; ++event) rc |= n7qDeviceRegister(event, OnDeviceEvent, (void*)(intptr_t)event);
  AppPrintInt("activity_log: register ", rc);
  Append("ram://ready.txt", "ready\n", 6);
  for (int i = 0; i < 3000 && !exit_seen; ++i) n7qDeviceYield(20);
  AppPrintInt("activity_log: exit seen ", exit_seen);
  return 0;
}
