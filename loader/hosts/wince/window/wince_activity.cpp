// The main window going to the background and coming back: what the application gives up
// (the Device pause, sound, vibration, media, keys, pointer, the Windows keys, the display's
// orientation, the registry tweaks, the input method) and takes back; the resume grace, the
// Windows keys as hot keys, and the state both records keep.
#include "window/wince_activity.h"

#include "host/host_sound.h"
#include "host/host_timer.h"
#include "host/host_device.h"
#include "host/host_upcalls.h"
#include "display/wince_display.h"
#include "program/wince_entry.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"
#include "input/wince_pointer.h"
#include "window/wince_registry.h"
#include "media/wince_sound.h"

namespace {

// Moves the application between foreground and background and owns the two records that the pump,
// the poll and the window code share. The activity value in WinceEntryState decides whether a
// change is due, so a repeated call does not give up or take back the same things twice. What
// ActivityBackground finds, such as sound already stopped, is kept in flags that
// ActivityForeground reads on the way back. Each resume opens a grace period, during which
// delaySuspend turns a deactivation into a pending one that HostPollEvents carries out later.
enum : wce::DWORD {
  kWindowModeFlags = wce::SHFS_SHOWTASKBAR | wce::SHFS_SHOWSTARTICON,
};
enum : int {
  kResumeGraceFrames = 2,
  kResumeGraceMs = 1000,
  kSoundStopped = 2,
  kKeyboardAlpha = 1,
  kKeyboardCharacterInput = 4,
  // A value of KeyboardKind, while the equal number above is a property passed to
  // KeyboardProperty.
  kKeyboardClosedSlider = 4,
};
const wce::UINT kWindowsKeys[] = {wce::VK_LWIN, wce::VK_RWIN};

WinceActivityState activity_state;
WinceWindowRecord window_record;

wce::HWND MainWindow() { return WinceEntryStateGet()->mainWindow; }

// The screen size is read at each call, since the orientation may have changed since the window
// was last placed.
void FullScreenAgain() {
  wce::HWND window = MainWindow();
  wce::SHFullScreen(window, kFullScreenFlags);
  wce::MoveWindow(window, 0, 0, wce::GetSystemMetrics(wce::SM_CXSCREEN), wce::GetSystemMetrics(wce::SM_CYSCREEN),
                  wce::TRUE);
}

void InputMethodOpen(bool open) {
  wce::HWND window = MainWindow();
  wce::HIMC context = wce::ImmGetContext(window);
  if (!context) return;
  // Cancelling first discards a half-typed composition, which would otherwise still be open when
  // the input method closes.
  if (!open) wce::ImmNotifyIME(context, wce::NI_COMPOSITIONSTR, wce::CPS_CANCEL, 0);
  wce::ImmSetOpenStatus(context, open ? wce::TRUE : wce::FALSE);
  wce::ImmReleaseContext(window, context);
}

// The system's own handling of the Windows keys again: a press and a release of each,
// while the hardware keyboard is off so that no real key mixes in.
void WindowsKeysHandBack() {
  wce::EnableHardwareKeyboard(wce::FALSE);
  for (wce::UINT key : kWindowsKeys) {
    wce::keybd_event(static_cast<wce::BYTE>(key), 0, 0, 0);
    wce::keybd_event(static_cast<wce::BYTE>(key), 0, wce::KEYEVENTF_KEYUP, 0);
  }
  wce::EnableHardwareKeyboard(wce::TRUE);
}

}  // namespace

WinceActivityState* WinceActivityStateGet() { return &activity_state; }
WinceWindowRecord* WinceWindowRecordGet() { return &window_record; }

void WinceActivityReset() {
  activity_state = WinceActivityState{};
  // The record above is replaced whole, but this one holds atomics, which cannot be copied, so
  // each field is reset by name and a new field needs its own line. The handles are forgotten
  // here, not closed.
  window_record.powerStop.store(0);
  window_record.powerQueue.store(nullptr);
  window_record.powerThread = nullptr;
  window_record.pointerPressIgnored = 0;
}

int64_t WinceNowMs() { return HostTimerGetTicks(); }

// Started at 5000 ms, the grace has its deadline at 6000: two presents bring the counter from 2 to
// 0, or the first poll after 6000 clears it. Presents do not touch the deadline, so the poll's
// rotation rewrite can go on after the counter has run out.
void ResumeGraceStart() {
  activity_state.resumeGrace = kResumeGraceFrames;
  activity_state.graceDeadline = WinceNowMs() + kResumeGraceMs;
}

void ResumeGracePresented() {
  // The counter is unsigned, so a decrement at 0 would wrap to 255 and start a long grace.
  if (activity_state.resumeGrace > 0) --activity_state.resumeGrace;
}

void WindowsKeysRegister() {
  if (!activity_state.disableHotkey) {
    // The key code doubles as the hot key's id, and ActivityBackground unregisters by the same id.
    for (wce::UINT key : kWindowsKeys) wce::RegisterHotKey(MainWindow(), static_cast<int>(key), wce::MOD_WIN, key);
  }
  activity_state.windowsKeySeen = 0;
}

// WinMobDisableSpell overrules everything else here. With WinMobET9 on, a keyboard without
// character input is refused before the last test is reached.
bool KeyboardImeWanted() {
  if (ConfigGetIntDefault("WinMobDisableSpell", 0) != 0) return false;
  if (ConfigGetBoolDefault("WinMobET9", 0) && KeyboardProperty(kKeyboardCharacterInput) == 0) return false;
  return KeyboardProperty(kKeyboardAlpha) != 0 || KeyboardKind() == kKeyboardClosedSlider;
}

bool KeyboardImeWantedAtInit() {
  // With WinMobET9 on the answer is true without asking the keyboard or looking at
  // WinMobDisableSpell.
  return ConfigGetBoolDefault("WinMobET9", 0) ? true : KeyboardImeWanted();
}

wce::BOOL RedrawWindowCallback(wce::HWND window, wce::LPARAM) {
  wce::RedrawWindow(window, nullptr, nullptr, kRedrawFlags);
  // TRUE makes EnumWindows go on to the next window; FALSE would end it after the first.
  return wce::TRUE;
}

int ActivityBackground() {
  WinceActivityState* a = &activity_state;
  WinceEntryState* e = WinceEntryStateGet();
  // Leaves before suspendPending is cleared, so a deferred deactivation stays pending while the
  // dialog is active.
  if (a->hostDialogActive) return 0;
  a->suspendPending = 0;
  if (e->activity != kActivityForeground) return 0;
  if (a->delaySuspend && a->resumeGrace > 0) {
    a->suspendPending = 1;  // the poll after the grace comes back here
    return 0;
  }
  // The pause is announced before anything is taken away; ActivityForeground announces the unpause
  // only after everything is back.
  DeviceNotify(kNotifyPause, 0);
  wce::HWND window = e->mainWindow;
  if (a->windowModeInBackground) {
    wce::SHFullScreen(window, kWindowModeFlags);
    wce::RECT area = {};
    if (wce::SystemParametersInfoW(wce::SPI_GETWORKAREA, 0, &area, 0)) {
      wce::MoveWindow(window, area.left, area.top, area.right - area.left, area.bottom - area.top, wce::TRUE);
    }
  }
  if (SoundOutputState() != kSoundStopped) {
    HostSoundClose();
    a->soundWasStopped = 0;
  } else {
    // Remembered so that the return does not open an output that was not running before.
    a->soundWasStopped = 1;
  }
  n7qVibraStop();
  if (MediaPlayerExists()) SuspendForBackground();
  PointerGateOff();
  KeyboardReset(1);
  KeyPollingOff();
  // The hot keys go first, so that the presses WindowsKeysHandBack makes reach the system instead
  // of this window.
  for (wce::UINT key : kWindowsKeys) wce::UnregisterHotKey(window, static_cast<int>(key));
  if (a->windowsKeySeen) {
    a->windowsKeySeen = 0;
    WindowsKeysHandBack();
  }
  if (!a->hostDialogWindow) {
    DisplayRestoreOrientation();
    WinceDisplayStateGet()->orientationRestored = 1;
  }
  RegistryTweaksRestore();
  if (KeyboardImeWanted()) InputMethodOpen(false);
  // From here on HostSleepSlice keeps the application in its message loop until ActivityForeground
  // changes the value.
  e->activity = kActivityBackground;
  if (a->redrawWindows) wce::EnumWindows(RedrawWindowCallback, 0);
  return 0;
}

int ActivityForeground() {
  WinceActivityState* a = &activity_state;
  WinceEntryState* e = WinceEntryStateGet();
  if (a->hostDialogWindow) {
    // Only the dialog comes back; the application stays where it is.
    a->hostDialogActive = 1;
    if (DisplaySetFixedOrientation()) DisplayRecreate();
    FullScreenAgain();
    DisplayClearScreen(0);
    a->hostDialogShown = 1;
    wce::ShowWindow(a->hostDialogWindow, wce::SW_SHOWNORMAL);
    return 1;
  }
  // Coming back also cancels a deferred deactivation; in that case activity is still foreground,
  // nothing was given up, and the next line returns.
  a->suspendPending = 0;
  if (e->activity != kActivityBackground) return 0;
  ResumeGraceStart();
  e->activity = kActivityForeground;
  KeyPollingOn();
  KeyboardReset(1);
  PointerGateOn();
  FullScreenAgain();
  WinceDisplayStateGet()->resetupPending = 1;
  if (MediaPlayerExists()) ResumeFromBackground();
  WindowsKeysRegister();
  if (!a->soundWasStopped) HostSoundReopen();
  if (KeyboardImeWanted()) InputMethodOpen(true);
  if (ConfigGetBoolDefault("ForceCloseSoftwareInputPanels", 0)) {
    wce::CLSID current = {};
    wce::SipGetCurrentIM(&current);
    wce::SipShowIM(wce::SIPF_OFF);
  }
  // The restore cleared the saved flags, so this saves the device's current values again before
  // changing them.
  RegistryTweaksApply();
  if (ConfigGetSectionIntDefault("GX", "RecreateGLSurfaceOnResume", 0) != 0) DisplayRecreate();
  DeviceNotify(kNotifyUnpause, 0);
  n7qDeviceUnYield();
  return 0;
}

void SwitchToDesktop() {
  // ActivityBackground turns key polling off, so a second call while in the background stops here.
  if (WinceEntryStateGet()->activity == kActivityNotShown || !KeyPollingIsOn()) return;
  ActivityBackground();
  wce::HWND desktop = wce::FindWindowW(u"DesktopExplorerWindow", nullptr);
  if (!wce::IsWindow(desktop)) return;
  wce::ShowWindow(desktop, wce::SW_SHOW);
  // The low bit brings the desktop's owned windows along.
  wce::SetForegroundWindow(reinterpret_cast<wce::HWND>(reinterpret_cast<uintptr_t>(desktop) | 1));
}
