/* A frame loop that goes to the background and back with its picture, and optionally with a
   media player, by its [Resume] section:
     Player 0 none, 1 audio playing (ram://tune.mp3), 2 audio paused, 3 a movie (ram://clip.mp4
       in a 16 x 16 window at the top left);
     KeepPointer 1: the surface pointer read at the start is drawn into for the whole run, as
       an application that never asks again does; 0: the pointer is read again in the unpause
       handler (and on a Surface rotation event).
   Every frame draws tests/apps/surface_pattern.c's 0x422 pattern into that pointer and
   presents. Once its handlers are registered and the player runs it writes ram://ready.txt;
   after six frames back from the background it prints what it found and writes
   ram://back.txt; it ends when asked to quit (status 0), or after about a minute without
   coming back or without being closed. */
#include "sdk/n7q_app.h"

enum { kFrameMs = 20, kSteps = 3000, kFramesBack = 6 };

static volatile int paused, unpaused, keep_pointer;
static unsigned char* volatile pixels;
static volatile int width, height, pitch;

static void ReadSurface(void) {
  width = n7qSurfaceGetInt(0);
  height = n7qSurfaceGetInt(1);
  pitch = n7qSurfaceGetInt(2);
  pixels = n7qSurfacePtr();
}

static int OnDevice(void* data, void* user) {
  (void)data;
  int event = (int)(intptr_t)user;
  if (event == 0) paused = 1;
  if (event == 1 && paused) {
    unpaused = 1;
    if (!keep_pointer) pixels = n7qSurfacePtr();
  }
  return 0;
}

static int OnRotation(void* data, void* user) {
  (void)data;
  (void)user;
  if (!keep_pointer) ReadSurface();
  return 0;
}

static void WriteFile(const char* path) {
  uint32_t f = n7qFileOpen(path, "wb");
  if (f) {
    n7qFileWrite("1\n", 2, 1, f);
    n7qFileClose(f);
  }
}

static void Draw(void) {
  unsigned char* p = pixels;
  for (int y = 0; y < height; ++y) {
    uint16_t* row = (uint16_t*)(p + y * pitch);
    for (int x = 0; x < width; ++x) {
      unsigned r = (unsigned)(x * 5) & 255, g = (unsigned)(y * 3) & 255, b = ((x >> 4) ^ (y >> 4)) & 1 ? 200 : 40;
      row[x] = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    }
  }
}

int AppMain(void) {
  int32_t player = 0, keep = 0;
  n7qConfigGetInt("Resume", "Player", &player);
  n7qConfigGetInt("Resume", "KeepPointer", &keep);
  keep_pointer = keep;
  int rc = n7qDeviceRegister(0, OnDevice, (void*)(intptr_t)0);
  rc |= n7qDeviceRegister(1, OnDevice, (void*)(intptr_t)1);
  rc |= n7qSurfaceRegister(1, OnRotation, 0);
  AppPrintInt("resume_picture: register ", rc);
  ReadSurface();
  if (player == 1 || player == 2) AppPrintInt("resume_picture: audio play ", n7qAudioPlay("ram://tune.mp3", 1));
  if (player == 2) AppPrintInt("resume_picture: audio pause ", n7qAudioPause());
  if (player == 3) AppPrintInt("resume_picture: video play ", n7qVideoPlay("ram://clip.mp4", 1, 0, 0, 16, 16));
  WriteFile("ram://ready.txt");
  int back = 0;
  for (int i = 0; i < kSteps && !n7qDeviceQuitRequested(); ++i) {
    if (pixels) Draw();
    n7qSurfaceShow();
    n7qDeviceYield(kFrameMs);
    if (!unpaused) continue;
    if (++back == kFramesBack) {
      if (player == 1 || player == 2) AppPrintInt("resume_picture: audio status back ", n7qAudioGetInt(1));
      if (player == 3) AppPrintInt("resume_picture: video status back ", n7qVideoGetInt(1));
      AppPrintInt("resume_picture: frames back ", back);
      WriteFile("ram://back.txt");
    }
  }
  AppPrintInt("resume_picture: came back ", unpaused);
  AppPrintInt("resume_picture: closed ", n7qDeviceQuitRequested());
  return 0;
}
