// Apply roles of loader_wince: the host's own settings, read once the configuration is loaded.
#include "host/host_apply.h"

#include "host/host_upcalls.h"
#include "window/wince_activity.h"

// Copies the host's settings from the configuration into WinceActivityState and only then
// registers the Windows keys, because WindowsKeysRegister reads the disableHotkey just stored;
// last it starts the first resume grace, which can defer an early deactivation when delaySuspend
// is set.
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
