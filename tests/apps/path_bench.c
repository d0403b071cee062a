/* The cost of a path, timed inside the image: [Bench] rounds rounds (default 7), each timing
   calls calls (default 2000) of n7qFileCheckExists of an absent name, the same number of
   n7qFileGetSize of an open handle, and cycles (default 300) of an open, write, close and
   delete of a new file. Prints one line a round: "path_bench: round <exists us*1000>
   <size us*1000> <cycle us*1000>", each per call, then ends with the code 0. */
#include "sdk/n7q_app.h"

static int32_t Setting(const char* key, int32_t fallback) {
  int32_t v = fallback;
  if (n7qConfigGetInt("Bench", key, &v) != 0 || v <= 0) v = fallback;
  return v;
}

/* Nanoseconds a call from the ms the calls took. */
static int PerCall(int64_t ms, int32_t calls) { return (int)(ms * 1000000 / calls); }

int AppMain(void) {
  int32_t rounds = Setting("rounds", 7), calls = Setting("calls", 2000), cycles = Setting("cycles", 300);
  static const char kBytes[64] = "a journal's first bytes";
  uint32_t held = n7qFileOpen("ram://held.bin", "wb");
  if (!held || n7qFileWrite(kBytes, 1, 1, held) != 1) {
    n7qDebugOutputString("path_bench: no file to hold open");
    n7qDeviceExit(1);
  }
  int absent = 0;
  for (int32_t r = 0; r < rounds; ++r) {
    int64_t t0 = n7qTimerGetMs();
    for (int32_t i = 0; i < calls; ++i) absent += !n7qFileCheckExists("ram://absent-journal.db");
    int64_t t1 = n7qTimerGetMs();
    for (int32_t i = 0; i < calls; ++i) n7qFileGetSize(held);
    int64_t t2 = n7qTimerGetMs();
    for (int32_t i = 0; i < cycles; ++i) {
      uint32_t f = n7qFileOpen("ram://new-journal.db", "wb");
      if (f) {
        n7qFileWrite(kBytes, 1, sizeof kBytes, f);
        n7qFileClose(f);
      }
      n7qFileDelete("ram://new-journal.db");
    }
    int64_t t3 = n7qTimerGetMs();
    char line[96] = "path_bench: round ";
    AppAppendInt(line, PerCall(t1 - t0, calls));
    AppAppendInt(AppAppend(line, " "), PerCall(t2 - t1, calls));
    AppAppendInt(AppAppend(line, " "), PerCall(t3 - t2, cycles));
    n7qDebugOutputString(line);
  }
  n7qFileClose(held);
  AppPrintInt("path_bench: absent ", absent);
  n7qDeviceExit(0);
  return 1;
}
