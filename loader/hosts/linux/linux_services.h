// What this host's files call in the shared code (the up-calls of host_upcalls.h) and in one
// another's roles, as one table. Every such call goes through it, so that a test stands in
// for a service by assigning its member (and puts the table back with LinuxServicesReset).
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"

struct LinuxServices {
  // ---- Input the events and the console hand over ----
  void (*KeyEvent)(int keyId, int down);
  void (*KeyboardQueueChar)(uint16_t character);
  void (*PointerMotion)(int x, int y, int onlyIfMoved);
  void (*PointerButton)(int button, int down, int x, int y);
  void (*AccelerometerFeed)(int x, int y, int z);
  void (*AccelerometerSetScale)(int percent);
  void (*VolumeKeyPressed)(int up);
  void (*DeviceNotify)(int kind, int value);
  // ---- The application lock the sleep gives up and the event pump takes again ----
  void (*AppLockAcquire)();
  void (*AppLockRelease)();
  // ---- Settings, reports and the display's hand-over ----
  int (*ConfigGetIntDefault)(const char* key, int32_t fallback);
  int (*ConfigGetBoolDefault)(const char* key, int32_t fallback);
  int (*ReportError)(const char* format, ...) __attribute__((format(printf, 1, 2)));
  void (*SurfaceModeChanged)();
  void (*SurfaceSetRotation)(int rotation, int now);
  void (*DebugSetMessageHook)(DebugMessageHook hook);
  // ---- This host's own roles that its other concerns ask ----
  int (*HostDeviceGetInt)(int property);
  int64_t (*HostTimerGetTicks)();
};

extern LinuxServices linux_services;
// Puts the host's own functions back into every member.
void LinuxServicesReset();
