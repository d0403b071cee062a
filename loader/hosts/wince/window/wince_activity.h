// The message pump, the main window's procedure and the activity changes of loader_wince:
// the state they share and the functions the other files (and the tests) use.
#pragma once

#include <stdint.h>

#include <atomic>

#include "wince_api.h"

enum : uint32_t {
  kMediaEventMessage = 0x8001,   // a media player event is waiting
  kPowerOffMessage = 0x8003,     // the device left the on power state
  kPowerStatusMessage = 0x8004,  // the power supply status changed
  kPowerOnMessage = 0x8005,      // the device entered the on power state
  kDeviceEventPowerStatus = 20,  // Device event of a charger change; data 1 on external power
};
// The main window's full screen: no task bar, input panel button or start icon.
enum : wce::DWORD { kFullScreenFlags = wce::SHFS_HIDETASKBAR | wce::SHFS_HIDESIPBUTTON | wce::SHFS_HIDESTARTICON };

struct WinceActivityState {
  int32_t sleepInterval = 200;  // SleepInterval: at least one forced sleep this often
  int32_t sleepAmount = 1;      // SleepAmount: its length
  int64_t lastForcedSleep;      // ms on the clock the pump is given (the Timer module's)
  int64_t keepAwakeTime;        // host clock ms of the last power-state request
  uint8_t redrawWindows = 1;
  uint8_t windowModeInBackground;
  uint8_t delaySuspend;
  uint8_t forceHideTaskBar;
  uint8_t disableHotkey;
  uint8_t suspendPending;   // a deactivation was deferred by the resume grace
  uint8_t resumeGrace;      // 2 at start and at every resume, less one per present; 0 when over
  int64_t graceDeadline;    // host clock ms, 0 when none
  uint8_t soundWasStopped;  // the output was not running when the window went to the background
  uint8_t windowsKeySeen;   // a Windows-key hot key arrived in the foreground
  wce::HWND hostDialogWindow;  // a modal host dialog's window while one is open
  uint8_t hostDialogActive;
  uint8_t hostDialogShown;
};

// The window procedure's own record. The power thread reads the stop flag and the queue.
struct WinceWindowRecord {
  std::atomic<int32_t> powerStop;
  std::atomic<wce::HANDLE> powerQueue;
  wce::HANDLE powerThread;  // kept so that the queue is closed only once the thread has ended
  uint8_t pointerPressIgnored;
};

WinceActivityState* WinceActivityStateGet();
WinceWindowRecord* WinceWindowRecordGet();
// Both records back to their process-start values (the tests' fresh start).
void WinceActivityReset();

// The host clock in ms, which every time of these records is on.
int64_t WinceNowMs();

// ---- Pump (host_yield.cpp) ----
void DispatchHostMessage(const wce::MSG* message);

// ---- Activity changes (wince_activity.cpp) ----
int ActivityBackground();
// 1 when only a host dialog was brought back.
int ActivityForeground();
void SwitchToDesktop();
bool KeyboardImeWanted();
bool KeyboardImeWantedAtInit();
// Registers the two Windows keys as hot keys of the main window unless WinMobDisableHotkey.
void WindowsKeysRegister();
// RedrawWindow of every top-level window (EnumWindows callback); TRUE.
wce::BOOL RedrawWindowCallback(wce::HWND window, wce::LPARAM context);
// Starts the resume grace: two presents or one second.
void ResumeGraceStart();
// A frame was presented: the grace counts one down (the display calls it).
void ResumeGracePresented();

// ---- Power notifications (wince_power.cpp) ----
wce::DWORD PowerNotifyThread(wce::LPVOID mainWindow);
// Sets the stop flag and wakes the thread.
void PowerNotifyStop();
// WM_DESTROY: the thread stopped, waited for, and its queue closed.
void PowerNotifyEnd();

// ---- Exit (wince_exit.cpp) ----
// "exited.txt" := code in the data folder when "n7q_deploy_flag.txt" is there.
void WriteExitStatus(int code);
