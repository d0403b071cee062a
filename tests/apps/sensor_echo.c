/* What the console keys and the accelerometer give, by the setting [Sensors] mode:
   1 prints the accelerometer's answers and every reading that differs from the last, until
   the reading 2 -1 3; 2 and 3 print every key event with the time it came and the time the
   yield that brought it began, from "ready" until a quit is requested (2 then returns from AppMain, 3 calls n7qDeviceExit); 4 takes the
   n7qSoundRecord table and prints its answers, a start included. Every mode first prints the
   Vibra module's answer (off on Linux). */
#include "sensor_calls.h"

/* When the application's current yield began: every key read inside it came after. */
static int64_t yield_began;

static int OnKey(void* data, void* user) {
  (void)user;
  const int* d = (const int*)data;
  line[0] = 0;
  AppAppendInt(AppAppend(line, "key "), d[0]);
  AppAppendInt(AppAppend(line, " down "), d[1]);
  AppAppendInt(AppAppend(line, " at "), (int)n7qTimerGetMs());
  AppAppendInt(AppAppend(line, " yield "), (int)yield_began);
  n7qDebugOutputString(line);
  return 0;
}

static void Accelerometer(void) {
  AppPrintInt("accel available ", n7qAccelerometerGetInt(0));
  int started = n7qAccelerometerStart();
  Print2("accel start ", started, " error ", n7qAccelerometerGetError());
  if (started != 0) return;
  int x = 1 << 30, y = 0, z = 0;
  int64_t end = n7qTimerGetMs() + 20000;
  while (n7qTimerGetMs() < end) {
    n7qDeviceYield(10);
    int nx = n7qAccelerometerGetX(), ny = n7qAccelerometerGetY(), nz = n7qAccelerometerGetZ();
    if (nx == x && ny == y && nz == z) continue;
    x = nx, y = ny, z = nz;
    Print3("accel ", x, " ", y, " ", z);
    if (x == 2 && y == -1 && z == 3) break;
  }
  n7qAccelerometerStop();
}

static void Keys(void) {
  n7qKeyboardRegister(0, OnKey, 0);
  n7qDeviceYield(100);
  n7qDebugOutputString("ready");
  int64_t end = n7qTimerGetMs() + 30000;
  while (!n7qDeviceQuitRequested() && n7qTimerGetMs() < end) {
    yield_began = n7qTimerGetMs();
    n7qDeviceYield(5);
  }
  AppPrintInt("quit requested ", n7qDeviceQuitRequested());
}

static void OnRecorded(SoundRecordInfo* info, void* user) {
  (void)user;
  AppPrintInt("recorded ", info->count);
}

static void Record(void) {
  SoundRecordExtTable t;
  int got = n7qExtGet(N7Q_EXT_SOUND_RECORD, &t, sizeof t);
  AppPrintInt("record table ", got);
  if (got != 0) return;
  Print2("record reserved ", t.reserved(), " available ", t.getInt(4));
  Print2("record frequency ", t.getInt(3), " volume ", t.getInt(1));
  Print2("record frequency 0: ", t.setInt(3, 0), " error ", t.getError());
  Print2("record stereo: ", t.setInt(2, 5), " reads ", t.getInt(2));
  Print2("record start ", t.start(OnRecorded, 0), " recording ", t.getInt(0));
  Print2("record stop ", t.stop(), " error ", t.getError());
}

int AppMain(void) {
  int32_t mode = 0;
  n7qConfigGetInt("Sensors", "mode", &mode);
  Print2("vibra ", n7qVibraVibrate(100, 500), " error ", n7qVibraGetError());
  if (mode == 1) Accelerometer();
  if (mode == 2 || mode == 3) Keys();
  if (mode == 3) n7qDeviceExit(0);
  if (mode == 4) Record();
  return 0;
}
