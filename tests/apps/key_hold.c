/* A key held by the user: draws surface_pattern's picture and creates the file "ready" in the
   data folder (its key events print from then on), then waits (at most 30 s) until the key of
   [Hold] Key (a KeyId, default 10 = Up) is down, lets 30 frames pass and prints
   whether the Keyboard module still has it down, creates the file "held" in the data folder
   as the cue to let go, and waits (at most 30 s) for the release. Every key event prints;
   "pressed" and "released" print once the event of the change came too (at most 50 frames
   later: events arrive at a yield after the state changed). */
#include "sdk/n7q_app.h"

enum { kFrameMs = 20, kWaitFrames = 1500, kHeldFrames = 30 };

static int events_down, events_up; /* key events heard */

static int OnKey(void* data, void* user) {
  (void)user;
  const KeyEventData* e = (const KeyEventData*)data;
  if (e->down) ++events_down;
  else ++events_up;
  char line[64];
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, "key_hold: event "), (int)e->keyId), " down "), (int)e->down);
  n7qDebugOutputString(line);
  return 0;
}

static void Draw(void) {
  n7qSurfaceSetup(0x422, 0, NULL, 0);
  int width = n7qSurfaceGetInt(0), height = n7qSurfaceGetInt(1), pitch = n7qSurfaceGetInt(2);
  unsigned char* pixels = n7qSurfacePtr();
  if (!pixels) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned r = (unsigned)(x * 5) & 255, g = (unsigned)(y * 3) & 255, b = ((x >> 4) ^ (y >> 4)) & 1 ? 200 : 40;
      ((uint16_t*)(pixels + y * pitch))[x] = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    }
  AppPrintInt("key_hold: shown ", n7qSurfaceShow());
}

/* Frames until the key's down bit is as wanted; 1 when it came. */
static int WaitFor(int key, int down) {
  for (int i = 0; i < kWaitFrames; ++i) {
    n7qKeyboardUpdate();
    if ((n7qKeyboardGetState(key) & 1) == down) return 1;
    n7qDeviceYield(kFrameMs);
  }
  return 0;
}

int AppMain(void) {
  int32_t key = 10;
  n7qConfigGetInt("Hold", "Key", &key);
  n7qKeyboardRegister(0, OnKey, 0);
  Draw();
  n7qFileClose(n7qFileOpen("ready", "w"));
  if (!WaitFor(key, 1)) {
    n7qDebugOutputString("key_hold: never pressed");
    n7qDeviceExit(6);
    return 6;
  }
  /* The press's event, posted with the change, comes at a later yield (at most 50 frames). */
  for (int i = 0; i < 50 && events_down == 0; ++i) n7qDeviceYield(kFrameMs);
  n7qDebugOutputString("key_hold: pressed");
  for (int i = 0; i < kHeldFrames; ++i) n7qDeviceYield(kFrameMs);
  n7qKeyboardUpdate();
  AppPrintInt("key_hold: held ", n7qKeyboardGetState(key) & 1);
  n7qFileClose(n7qFileOpen("held", "w"));
  if (!WaitFor(key, 0)) {
    n7qDebugOutputString("key_hold: never released");
    n7qDeviceExit(7);
    return 7;
  }
  /* The release's event, posted with the change, comes at a later yield (at most 50 frames). */
  for (int i = 0; i < 50 && events_up == 0; ++i) n7qDeviceYield(kFrameMs);
  n7qDebugOutputString("key_hold: released");
  n7qDeviceExit(0);
  return 0;
}
