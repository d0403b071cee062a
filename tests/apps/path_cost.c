/* What a path costs: n7qFileCheckExists of a name that is not there against n7qFileGetSize of
   an open handle, and an open, write, close and delete of a new file. Each round times both
   sides of the first pair (in turn, each first in every other round), then the cycle; printed
   per round in hundredths of a microsecond a call:
   "path_cost: exists <n>", "path_cost: size <n>", "path_cost: cycle <n>". */
#include "sdk/n7q_app.h"

enum { kRounds = 9, kCalls = 4000, kCycles = 400 };

static int Hundredths(int64_t ms, int calls) { return (int)(ms * 100000 / calls); }

static int64_t TimeExists(void) {
  int64_t start = n7qTimerGetMs();
  int found = 0;
  for (int i = 0; i < kCalls; ++i) found += n7qFileCheckExists("missing_name.dat");
  if (found) n7qDebugOutputString("path_cost: the missing name was found");
  return n7qTimerGetMs() - start;
}

static int64_t TimeSize(uint32_t h) {
  int64_t start = n7qTimerGetMs();
  int total = 0;
  for (int i = 0; i < kCalls; ++i) total += n7qFileGetSize(h);
  if (total <= 0) n7qDebugOutputString("path_cost: no size");
  return n7qTimerGetMs() - start;
}

static int64_t TimeCycle(void) {
  static const char kBytes[16] = "sixteen bytes..";
  int64_t start = n7qTimerGetMs();
  for (int i = 0; i < kCycles; ++i) {
    uint32_t h = n7qFileOpen("cycle_new.tmp", "wb");
    if (!h) return -1;
    n7qFileWrite(kBytes, 16, 1, h);
    n7qFileClose(h);
    if (n7qFileDelete("cycle_new.tmp")) return -1;
  }
  return n7qTimerGetMs() - start;
}

int AppMain(void) {
  uint32_t h = n7qFileOpen("n7q.wqt", "rb");
  if (!h) return 1;
  for (int round = 0; round < kRounds; ++round) {
    int64_t exists, size;
    if (round % 2) {
      size = TimeSize(h);
      exists = TimeExists();
    } else {
      exists = TimeExists();
      size = TimeSize(h);
    }
    int64_t cycle = TimeCycle();
    if (cycle < 0) return 2;
    AppPrintInt("path_cost: exists ", Hundredths(exists, kCalls));
    AppPrintInt("path_cost: size ", Hundredths(size, kCalls));
    AppPrintInt("path_cost: cycle ", Hundredths(cycle, kCycles));
  }
  n7qFileClose(h);
  n7qDeviceExit(0);
  return 0;
}
