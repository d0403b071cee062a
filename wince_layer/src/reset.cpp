// Back to a fresh device, between tests and at the program's start.

#include <unistd.h>

#include <cstdlib>

#include "device_share.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {

void LayerResetModules() {
  LayerLock();
  bool running = ThreadsRunning();
  LayerUnlock();
  if (running) {
    static const char kMessage[] = "WinceReset: threads of the layer still run\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    abort();
  }
  DeviceShareLeave();  // the other programs no longer see this one's windows and mutexes
  WaveReset();
  FocusReset();
  HotKeysReset();
  ImeReset();
  WindowsReset();
  MessagesReset();
  ShellReset();
  StreamsReset();
  PowerReset();
  HandlesReset();
  MemoryReset();
  FilesReset();
  DisplayReset();
  GlDoublesReset();
  DeviceReset();
  MessageBoxReset();
  RegistryReset();
  SimReset();
  TapiReset();
  CryptReset();
  LibraryReset();
  KeyStateReset();
  VibrationReset();
  DeviceFilesReset();
  SensorsReset();
  GpsReset();
  DebugReset();
  ModuleReset();
  ClockReset();
  CallsReset();
  WinsockReset();
  ConnMgrReset();
  ResourcesReset();
  DialogsReset();
  SipReset();
  ProcessesReset();
  ComReset();
  PaintReset();
}

void WinceReset() {
  LayerResetModules();
  DeviceProfileApply(WinceDeviceProfileDefault());
}

}  // namespace wce
