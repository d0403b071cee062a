// Platform and device roles of loader_wince: the main window, its settings and the exit
// path, debug output to the system debugger, the data folder and the instruction cache over
// the Windows CE layer, the keep-awake requests; the device's facts still fail or offer
// nothing.
#include <stdlib.h>

#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "wince_activity.h"
#include "wince_api.h"
#include "wince_entry.h"
#include "wince_services.h"
#include "wince_launch.h"
#include "wince_text_input.h"
#include "wince_least.h"
#include "wince_text.h"

namespace {

enum : uint32_t { kDebugUnits = 256, kModulePathUnits = 128, kFolderLimit = 127 };
enum : int64_t { kKeepAwakeEveryMs = 500 };
enum : wce::UINT {
  kRedrawScreenFlags = wce::RDW_INVALIDATE | wce::RDW_INTERNALPAINT | wce::RDW_ERASE | wce::RDW_ALLCHILDREN |
                       wce::RDW_UPDATENOW,
};

}  // namespace

int HostPlatformInit() {
  if (CreateMainWindow() == 0) return 0;
  ReportError("%s", "Couldn't initialize window.");
  DebugBreakIfAttached();
  DestroyMainWindow();
  return 1;
}
void HostPlatformTerminate() {
  DestroyMainWindow();
  WriteExitStatus(0);
}
// No device facts to fill yet: the device core answers with its own defaults. The pump's
// forced sleep and the keep-awake requests count from here: the forced sleep on the clock
// the pump is given (the Timer module's, which starts right after the device core, at 0),
// the keep-awake requests on the host clock.
int HostDeviceInit() {
  WinceActivityState* a = WinceActivityStateGet();
  a->keepAwakeTime = WinceNowMs();
  a->lastForcedSleep = 0;
  return 0;
}
void HostReleaseDisplay() {
  DisplayRestoreOrientation();
  wce::RedrawWindow(nullptr, nullptr, nullptr, kRedrawScreenFlags);
  RegistryTweaksRestore();
}
// Once the device core has stopped, the next run is shown anew.
void HostDeviceTerminate(uint32_t) { WinceEntryStateGet()->activity = kActivityNotShown; }
void HostApplyConfig() {
  WinceActivityState* a = WinceActivityStateGet();
  a->sleepInterval = ConfigGetIntDefault("SleepInterval", 200);
  a->sleepAmount = ConfigGetIntDefault("SleepAmount", 1);
  a->disableHotkey = static_cast<uint8_t>(ConfigGetBoolDefault("WinMobDisableHotkey", 0));
  a->redrawWindows = static_cast<uint8_t>(ConfigGetBoolDefault("RedrawWindows", 1));
  a->windowModeInBackground = static_cast<uint8_t>(ConfigGetBoolDefault("UseWindowModeInBackground", 0));
  a->forceHideTaskBar = static_cast<uint8_t>(ConfigGetBoolDefault("WinMobForceHideTaskBar", 0));
  a->delaySuspend = static_cast<uint8_t>(ConfigGetBoolDefault("DelaySuspendAfterResume", 0));
  WindowsKeysRegister();
  ResumeGraceStart();
}
int HostDeviceGetInt(int) { return WinceRefuse(kErrDevice); }
const char* HostDeviceGetString(int) {
  WinceRefuse(kErrDevice);
  return "";
}
// No CPU facts yet: the converters keep to the base instructions.
int HostCpuHasVectorUnit() { return 0; }
// The system is asked at most every half second, however often the application asks.
void HostDeviceKeepAwake(int, int) {
  WinceActivityState* a = WinceActivityStateGet();
  int64_t now = WinceNowMs();
  if (now - a->keepAwakeTime < kKeepAwakeEveryMs) return;
  wce::SetSystemPowerState(nullptr, wce::POWER_STATE_ON, 0);
  a->keepAwakeTime = now;
}
void HostDeviceNotify(int kind, int value) { DeviceNotify(kind, value); }
void HostYieldWake() {}

// No dialog: the text is shown and the reporter continues, as a console prompt does at the
// end of its input.
int HostErrorPrompt(int, const char* text) {
  HostDebugPrint(text ? text : "");
  HostDebugPrint("\n");
  return 0;
}
void HostDebugPrint(const char* text) {
  if (!text) return;
  // A longer text is cut to what fits before the terminator.
  wce::WCHAR wide[kDebugUnits] = {};
  Utf8ToUtf16(text, -1, wide, kDebugUnits - 1);
  wce::OutputDebugStringW(wide);
}
void HostExit(int status) {
  WriteExitStatus(status);
  exit(status);
}
// No crash capture in this host: nothing to write, no crash log.
void HostCrashWrite(int, const char*, uint32_t) {}
int HostCrashLogCreate(const char*) { return -1; }
void HostCrashLogClose(int) {}
void HostCrashExit(int status) { _Exit(status); }
uint32_t HostRandomWord() { return 0; }
int HostExec(const char* path, int exitAfter) { return LaunchPath(path, exitAfter); }
// One call per extension of this host's own.
void HostExtensionsRegister() { ExtRegisterOSReadString(); }

// The data folder: the executable's folder, in the system's narrow text.
int HostCurrentFolder(char* out, uint32_t size) {
  if (!out || size == 0) return 1;
  out[0] = 0;
  wce::WCHAR path[kModulePathUnits];
  wce::DWORD units = wce::GetModuleFileNameW(nullptr, path, kModulePathUnits);
  if (units == 0) {
    ReportError("%s", "Can't find the program's folder: the system names no path for it");
    return 1;
  }
  // A path that fills the buffer was cut: its folder could be another one.
  char narrow[kModulePathUnits + 1];
  size_t bytes = units < kModulePathUnits ? wce::wcstombs(narrow, path, kModulePathUnits) : kModulePathUnits;
  if (bytes >= kModulePathUnits) {
    ReportError("Can't find the program's folder: its path is longer than %u characters", kModulePathUnits - 1);
    return 1;
  }
  narrow[bytes] = 0;
  uint32_t cut = 0;
  for (uint32_t i = 0; narrow[i]; ++i) {
    if (narrow[i] == '\\') cut = i;
  }
  narrow[cut] = 0;
  uint32_t limit = size - 1 < kFolderLimit ? size - 1 : kFolderLimit;
  if (cut > limit) {
    ReportError("Can't use the program's folder %s: it is longer than %u characters", narrow, limit);
    return 1;
  }
  for (uint32_t i = 0; i <= cut; ++i) out[i] = narrow[i];
  return 0;
}

// No writability test: ram:// is the data folder whatever it allows.
int HostFolderWritable(const char*) { return 1; }
const char* HostHomeFolder() { return nullptr; }
// This build always has its window: N7Q_HEADLESS is not read.
int HostHeadlessRequested() { return 0; }
// The whole instruction cache, whatever range is named.
int HostCacheFlush(void*, uint32_t) {
  return wce::FlushInstructionCache(wce::GetCurrentProcess(), nullptr, 0) ? 0 : 1;
}
