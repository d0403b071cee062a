// Going to the background and coming back: each trigger, what each step does on the device
// and what the application hears, in order, the close in the background, the Windows keys
// handed back to the system, and the settings that change the two moves.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "error_state.h"
#include "host/host_apply.h"
#include "host/host_audio.h"
#include "host/host_device.h"
#include "host/host_poll.h"
#include "host/host_upcalls.h"
#include "input/keyboard_module.h"
#include "running_window.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "display/wince_display.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"
#include "input/wince_pointer.h"
#include "window/wince_registry.h"
#include "media/wince_sound.h"

using namespace wce;

namespace {

// The layer's calls each step of the two moves makes: the sound output's close and open, the
// vibration motor's stop (an LED on a Pocket PC, the vibrator on a Smartphone), the media
// graph, the Windows keys, the orientation and the registry tweaks.
const std::initializer_list<const char*> kMoveCalls = {
    "waveOutReset", "waveOutClose", "waveOutOpen", "NLedSetDevice", "VibrateStop", "IMediaControl::Pause",
    "IMediaControl::Run", "UnregisterHotKey", "RegisterHotKey", "ChangeDisplaySettingsEx", "RegistrySetDWORD",
    "RegFlushKey", "SHFullScreen", "SetWindowPos"};
const char16_t kToshibaKey[] = u"SOFTWARE\\Toshiba\\Settings\\6Sensor";
// A number as the call log shows it.
std::string H(uint32_t v) {
  char h[16];
  snprintf(h, sizeof(h), "0x%x", v);
  return h;
}
const std::string kLwin = H(VK_LWIN), kRwin = H(VK_RWIN);
// The layer's call with its arguments left out (they are the device's handles and records).
std::vector<std::string> Bare(std::vector<std::string> calls, const char* name) {
  for (std::string& c : calls)
    if (c.rfind(std::string(name) + "(", 0) == 0) c = std::string(name) + "()";
  return calls;
}

class ActivityTest : public RunningWindowTest {
 protected:
  void SetUp() override {
    RunningWindowTest::SetUp();
    AudioReady();
  }
  void ToBackground() {
    ASSERT_EQ(ActivityBackground(), 0);
    ASSERT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
    ThreadRuntimeStateGet()->yieldInterrupt = 0;
    ClearAppEvents();
  }
  // Back in front as the window comes back, the resume grace over.
  void ToForeground() {
    ASSERT_EQ(ActivityForeground(), 0);
    ASSERT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
    WinceActivityStateGet()->resumeGrace = 0;
    WinceActivityStateGet()->graceDeadline = 0;
    ClearAppEvents();
  }
  std::vector<AppEvent> Notices() { return AppEventsOf(kErrDevice); }
  static DWORD NoRotation() {
    DWORD v = 0xFFFF;
    WinceRegistryGetDword(HKEY_LOCAL_MACHINE, kToshibaKey, u"NoRotation", &v);
    return v;
  }
  // A running sound output, a playing media player, the registry tweaks applied (the display's
  // Toshiba switch on) and an orientation fixed by the application: what the background gives up.
  void EverythingRunning() {
    WinceClockRun();  // the sound output's open and close wait on the clock
    ASSERT_EQ(HostSoundSetStereo(nullptr, 0), 1);
    ASSERT_EQ(SoundOutputState(), kSoundOutputRunning);
    ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
    ASSERT_EQ(WinceMediaGraph().state, State_Running);
    // The device's own switch is on (0); the tweak turns it off while the window is in front.
    WinceRegistrySetDword(HKEY_LOCAL_MACHINE, kToshibaKey, u"NoRotation", 0);
    WinceDisplayStateGet()->toshibaTweak = 1;
    RegistryTweaksApply();
    ASSERT_EQ(NoRotation(), 1u);
    WinceDisplayStateGet()->fixScreenOrientation = 1;
    WinceDisplayStateGet()->orientationRestored = 0;
  }
};

// Each of these moves a foreground window to the background, once.
TEST_F(ActivityTest, BackgroundTriggers) {
  struct Row {
    const char* name;
    UINT message;
    WPARAM wparam;
  };
  HWND desktop = WinceDesktopCreate();
  const Row rows[] = {
      {"WM_ACTIVATE inactive", WM_ACTIVATE, WA_INACTIVE},
      {"WM_KILLFOCUS to a foreign window", WM_KILLFOCUS, reinterpret_cast<WPARAM>(desktop)},
      {"hot key VK_LWIN", WM_HOTKEY, VK_LWIN},
      {"hot key VK_RWIN", WM_HOTKEY, VK_RWIN},
      {"key VK_LWIN", WM_KEYDOWN, VK_LWIN},
      {"Talk release", WM_KEYUP, VK_TTALK},
      {"power off", kPowerOffMessage, 0},
  };
  for (const Row& row : rows) {
    SetForegroundWindow(window_);
    Send(row.message, row.wparam);
    EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground) << row.name;
    std::vector<AppEvent> heard = Notices();
    ASSERT_EQ(heard.size(), 1u) << row.name;
    EXPECT_EQ(DeviceEventText(heard[0].event, heard[0].value), DeviceEventText(kNotifyPause, 0)) << row.name;
    EXPECT_EQ(DeviceRunStateGet(), kRunPaused) << row.name;
    ToForeground();
  }
}

TEST_F(ActivityTest, FocusToAChildOrItselfStaysInTheForeground) {
  WNDCLASSW c = {};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"child";
  RegisterClassW(&c);
  HWND child = CreateWindowExW(0, u"child", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window_, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(child));
  Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(window_));
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(DeviceRunStateGet(), kRunRunning);
  DestroyWindow(child);
}

TEST_F(ActivityTest, TheWindowsKeysGoToTheDesktop) {
  HWND desktop = WinceDesktopCreate();
  Send(WM_KEYDOWN, VK_LWIN);
  EXPECT_EQ(GetForegroundWindow(), desktop);
  EXPECT_TRUE(IsWindowVisible(desktop));
  // In the background (key polling off) a second press does nothing more.
  Send(WM_KEYDOWN, VK_LWIN);
  EXPECT_EQ(Notices().size(), 1u);
}

// Each of these brings the window back: the application hears the unpause while the run is
// running again, and only then is its yield broken.
TEST_F(ActivityTest, ForegroundTriggers) {
  struct Row {
    const char* name;
    UINT message;
    WPARAM wparam;
  };
  const Row rows[] = {
      {"WM_ACTIVATE active", WM_ACTIVATE, WA_ACTIVE},
      {"WM_ACTIVATE click-active", WM_ACTIVATE, 2},  // WA_CLICKACTIVE
      {"WM_SETFOCUS", WM_SETFOCUS, 0},
      {"power on with the focus", kPowerOnMessage, 0},
      {"WM_CLOSE", WM_CLOSE, 0},
  };
  SetFocus(window_);
  for (const Row& row : rows) {
    ToBackground();
    WinceDisplayStateGet()->orientationRestored = 1;
    Send(row.message, row.wparam);
    EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground) << row.name;
    std::vector<AppEvent> heard = Notices();
    ASSERT_GE(heard.size(), 1u) << row.name;
    EXPECT_EQ(DeviceEventText(heard[0].event, heard[0].value), DeviceEventText(kNotifyUnpause, 0)) << row.name;
    EXPECT_EQ(heard[0].runState, kRunRunning) << row.name;
    EXPECT_EQ(heard[0].yieldBreak, 0) << row.name << ": the yield was broken before the unpause";
    EXPECT_EQ(DeviceYieldBreakIsSet(), 1) << row.name << ": the application's yield goes on";
    if (row.message != WM_CLOSE) {
      EXPECT_EQ(WinceDisplayStateGet()->orientationRestored, 0) << row.name;
    }
  }
}

TEST_F(ActivityTest, PowerOnWithoutTheFocusLeavesTheBackground) {
  ToBackground();
  HWND desktop = WinceDesktopCreate();
  SetFocus(desktop);
  ClearAppEvents();
  Send(kPowerOnMessage);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(DeviceRunStateGet(), kRunPaused);
}

TEST_F(ActivityTest, WhatTheBackgroundGivesUpInOrder) {
  EverythingRunning();
  // A key held down: the keyboard's reset releases it for the application.
  Send(WM_KEYDOWN, VK_LEFT);
  int key = KeyIdOfVirtualKey(VK_LEFT);
  ASSERT_EQ(KeyboardLiveState(key) & 1, 1);
  ClearAppEvents();
  std::string sound = Hex(SoundRingGet()->device);
  int from = WinceCallCount();
  ASSERT_EQ(ActivityBackground(), 0);
  std::vector<std::string> got = Timeline(kMoveCalls, from);
  std::string w = Hex(window_);
  // The Pocket PC's vibration motor is its last LED.
  std::vector<std::string> expected = {DeviceEventText(kNotifyPause, 0),
                                       "waveOutReset(" + sound + ")",
                                       "waveOutClose(" + sound + ")",
                                       "NLedSetDevice(0x2, 0x1, 0x0)",
                                       "IMediaControl::Pause()",
                                       KeyEventText(key, 0),
                                       "UnregisterHotKey(" + w + ", " + kLwin + ")",
                                       "UnregisterHotKey(" + w + ", " + kRwin + ")",
                                       "ChangeDisplaySettingsEx(0x0, 0x0, 0x0)",
                                       "RegistrySetDWORD()"};
  got = Bare(got, "RegistrySetDWORD");
  ASSERT_GE(got.size(), expected.size()) << Joined(got);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(expected.size())), expected)
      << Joined(got);
  // Each step's cause: the run paused first, the pointer shut before the keys' reset, the key
  // polling stopped after it.
  std::vector<AppEvent> heard = AppEvents();
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[0].runState, kRunPaused);
  std::vector<AppEvent> released = AppEventsOf(kErrKeyboard, kKeyboardEventKey);
  ASSERT_FALSE(released.empty());
  EXPECT_EQ(released[0].pointerGate, 0) << "the pointer still open at the keys' reset";
  EXPECT_EQ(released[0].keyPolling, 1) << "the key polling stopped before the keys' reset";
  EXPECT_EQ(PointerGateIsOn(), 0);
  EXPECT_EQ(KeyPollingIsOn(), 0);
  EXPECT_EQ(KeyboardLiveState(key) & 1, 0);
  EXPECT_EQ(SoundOutputState(), kSoundOutputStopped);
  EXPECT_EQ(WinceMediaGraph().state, State_Paused);
  EXPECT_EQ(WinceDisplayStateGet()->orientationRestored, 1);
  EXPECT_EQ(WinceActivityStateGet()->soundWasStopped, 0);
  EXPECT_EQ(NoRotation(), 0u) << "the device's value given back";
  // Then every top-level window is asked to redraw, the main window among them.
  std::vector<std::string> redraws = Timeline({"RedrawWindow"}, from);
  EXPECT_NE(std::find(redraws.begin(), redraws.end(), "RedrawWindow(" + w + ", 0x0, 0x0, 0x187)"), redraws.end())
      << Joined(redraws);
}

TEST_F(ActivityTest, WhatTheForegroundTakesBackInOrder) {
  EverythingRunning();
  ASSERT_EQ(ActivityBackground(), 0);
  // A key the Keyboard module saw go down in the background: the reset releases it.
  int key = KeyIdOfVirtualKey(VK_LEFT);
  KeyEvent(key, 1);
  ThreadRuntimeStateGet()->yieldInterrupt = 0;
  ClearAppEvents();
  int from = WinceCallCount();
  ASSERT_EQ(ActivityForeground(), 0);
  std::vector<std::string> got = Bare(Bare(Timeline(kMoveCalls, from), "waveOutOpen"), "RegistrySetDWORD");
  std::string w = Hex(window_);
  std::vector<std::string> expected = {KeyEventText(key, 0),
                                       "SHFullScreen(" + w + ", 0x2a)",
                                       "SetWindowPos(" + w + ", 0x0, 0x14)",
                                       "IMediaControl::Run()",
                                       "RegisterHotKey(" + w + ", " + kLwin + ", " + H(MOD_WIN) + ", " + kLwin + ")",
                                       "RegisterHotKey(" + w + ", " + kRwin + ", " + H(MOD_WIN) + ", " + kRwin + ")",
                                       "waveOutOpen()",
                                       "RegistrySetDWORD()",
                                       "RegFlushKey(0x80000002)",
                                       DeviceEventText(kNotifyUnpause, 0)};
  EXPECT_EQ(got, expected) << Joined(got);
  std::vector<AppEvent> released = AppEventsOf(kErrKeyboard, kKeyboardEventKey);
  ASSERT_FALSE(released.empty());
  EXPECT_EQ(released[0].keyPolling, 1) << "the key polling came back after the keys' reset";
  EXPECT_EQ(released[0].pointerGate, 0) << "the pointer opened before the keys' reset";
  std::vector<AppEvent> unpause = AppEventsOf(kErrDevice, kNotifyUnpause);
  ASSERT_EQ(unpause.size(), 1u);
  EXPECT_EQ(unpause[0].runState, kRunRunning);
  EXPECT_EQ(unpause[0].yieldBreak, 0);
  EXPECT_EQ(DeviceYieldBreakIsSet(), 1);
  EXPECT_EQ(PointerGateIsOn(), 1);
  EXPECT_EQ(SoundOutputState(), kSoundOutputRunning);
  EXPECT_EQ(WinceMediaGraph().state, State_Running);
  EXPECT_EQ(NoRotation(), 1u) << "the tweak applied again";
}

// On the held clock: the grace starts with the return, and the display is set up again.
TEST_F(ActivityTest, TheForegroundStartsTheResumeGrace) {
  ToBackground();
  ASSERT_EQ(ActivityForeground(), 0);
  EXPECT_EQ(WinceDisplayStateGet()->resetupPending, 1);
  EXPECT_EQ(WinceActivityStateGet()->resumeGrace, 2);
  EXPECT_EQ(WinceActivityStateGet()->graceDeadline, WinceNowMs() + 1000);
}

// The output that was not running is neither closed nor opened again (with a running one
// both happen: WhatTheBackgroundGivesUpInOrder and WhatTheForegroundTakesBackInOrder).
TEST_F(ActivityTest, SoundThatWasNotRunningIsNotReopened) {
  ASSERT_EQ(SoundOutputState(), kSoundOutputStopped);
  int from = WinceCallCount();
  ActivityBackground();
  EXPECT_EQ(WinceActivityStateGet()->soundWasStopped, 1);
  ActivityForeground();
  EXPECT_EQ(LayerCalls({"waveOutClose", "waveOutOpen"}, from), std::vector<std::string>{}) << "no sound device touched";
  EXPECT_EQ(SoundOutputState(), kSoundOutputStopped);
}

TEST_F(ActivityTest, OnlyFromTheRightSideDoesAMoveHappen) {
  ActivityForeground();  // already in the foreground
  WinceEntryStateGet()->activity = kActivityNotShown;
  ActivityBackground();  // not shown yet
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(DeviceRunStateGet(), kRunRunning);
}

TEST_F(ActivityTest, AHostDialogComesBackAlone) {
  WNDCLASSW c = {};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"dialog";
  RegisterClassW(&c);
  HWND dialog = CreateWindowExW(0, u"dialog", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ToBackground();
  WinceActivityStateGet()->hostDialogWindow = dialog;
  // The application fixed a landscape orientation on this portrait screen: it turns again.
  WinceDisplayStateGet()->fixScreenOrientation = 2;
  WinceDisplayStateGet()->orientationRestored = 0;
  int from = WinceCallCount();
  EXPECT_EQ(Send(WM_ACTIVATE, WA_ACTIVE), 0);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogActive, 1);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogShown, 1);
  EXPECT_TRUE(IsWindowVisible(dialog));
  std::vector<std::string> got =
      Timeline({"ChangeDisplaySettingsEx", "DirectDrawCreate", "SHFullScreen", "BitBlt"}, from);
  // The orientation turned, the surface made again, the window full screen and then cleared.
  std::string w = Hex(window_);
  EXPECT_EQ(Bare(got, "BitBlt"), (std::vector<std::string>{"ChangeDisplaySettingsEx(0x800000, 0x4, 0x40000000)",
                                                          "DirectDrawCreate(0x0)", "SHFullScreen(" + w + ", 0x2a)",
                                                          "BitBlt()"}))
      << Joined(got);
  EXPECT_TRUE(Notices().empty());
  // While the dialog is active the application cannot be sent away again.
  WinceEntryStateGet()->activity = kActivityForeground;
  ActivityBackground();
  EXPECT_TRUE(Notices().empty());
  WinceActivityStateGet()->hostDialogWindow = nullptr;
  DestroyWindow(dialog);
}

// A quit in the background first brings the application back: it hears the unpause and then
// the exit, and the run stays quitting.
TEST_F(ActivityTest, ClosingInTheBackground) {
  ToBackground();
  ASSERT_EQ(DeviceRunStateGet(), kRunPaused);
  EXPECT_EQ(Send(WM_CLOSE), 0);
  EXPECT_EQ(Timeline({}),
            (std::vector<std::string>{DeviceEventText(kNotifyUnpause, 0), DeviceEventText(kNotifyExit, 0)}));
  std::vector<AppEvent> heard = Notices();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].runState, kRunRunning);
  EXPECT_EQ(heard[1].runState, kRunQuitting);
  EXPECT_EQ(DeviceRunStateGet(), kRunQuitting);
  EXPECT_EQ(n7qDeviceQuitRequested(), 1);
  EXPECT_TRUE(IsWindow(window_));  // destroyed later, by the end of the run
}

TEST_F(ActivityTest, TheWindowsKeyIsHandedBackToTheSystem) {
  WinceDesktopCreate();
  ASSERT_EQ(WinceHotKeyWindow(VK_LWIN), window_);
  int from = WinceCallCount();
  Send(WM_HOTKEY, VK_LWIN, (VK_LWIN << 16) | MOD_WIN);
  std::vector<std::string> got = Timeline({"UnregisterHotKey", "EnableHardwareKeyboard", "keybd_event"}, from);
  std::string w = Hex(window_);
  const std::string up = H(KEYEVENTF_KEYUP);
  std::vector<std::string> expected = {"UnregisterHotKey(" + w + ", " + kLwin + ")",
                                       "UnregisterHotKey(" + w + ", " + kRwin + ")",
                                       "EnableHardwareKeyboard(0x0)",
                                       "keybd_event(" + kLwin + ", 0x0, 0x0, 0x0)",
                                       "keybd_event(" + kLwin + ", 0x0, " + up + ", 0x0)",
                                       "keybd_event(" + kRwin + ", 0x0, 0x0, 0x0)",
                                       "keybd_event(" + kRwin + ", 0x0, " + up + ", 0x0)",
                                       "EnableHardwareKeyboard(0x1)"};
  // The pause comes first.
  expected.insert(expected.begin(), DeviceEventText(kNotifyPause, 0));
  EXPECT_EQ(got, expected) << Joined(got);
  EXPECT_TRUE(WinceHardwareKeyboardEnabled());
  EXPECT_EQ(WinceHotKeyWindow(VK_LWIN), nullptr);
  // Coming back takes the keys again.
  ActivityForeground();
  EXPECT_EQ(WinceHotKeyWindow(VK_LWIN), window_);
  EXPECT_EQ(WinceHotKeyWindow(VK_RWIN), window_);
}

// Key input through the input method: its composition is cancelled and it is closed in the
// background, opened again in the foreground; not without alpha keys or with spell off.
TEST_F(ActivityTest, TheInputMethodGoesAndComesWithTheWindow) {
  struct Row {
    const char* name;
    int alpha;
    bool slider;
    int spell;
    bool wanted;
  };
  const Row rows[] = {
      {"alpha keys", 1, false, 0, true},
      {"closed slider", 0, true, 0, true},
      {"neither", 0, false, 0, false},
      {"spell off", 1, false, 1, false},
  };
  for (const Row& row : rows) {
    SetSettings({{"KeyboardHasAlphaKeys", row.alpha}, {"WinMobDisableSpell", row.spell}});
    if (row.slider) SetTextSetting("KeyboardType", "Slider");
    Restart(kModKeyboard);
    ASSERT_EQ(KeyboardKind(), row.slider ? kKeyboardSliderClosed : kKeyboardFullAlphaNumeric) << row.name;
    int from = WinceCallCount();
    ActivityBackground();
    std::vector<std::string> back = LayerCalls({"ImmNotifyIME", "ImmSetOpenStatus"}, from);
    from = WinceCallCount();
    ActivityForeground();
    std::vector<std::string> front = LayerCalls({"ImmNotifyIME", "ImmSetOpenStatus"}, from);
    if (!row.wanted) {
      EXPECT_TRUE(back.empty() && front.empty()) << row.name;
      continue;
    }
    ASSERT_EQ(back.size(), 2u) << row.name << Joined(back);
    EXPECT_EQ(back[0], "ImmNotifyIME(0x1c0, 0x15, 0x4, 0x0)") << row.name;
    EXPECT_EQ(back[1], "ImmSetOpenStatus(0x1c0, 0x0)") << row.name;
    EXPECT_EQ(front, std::vector<std::string>{"ImmSetOpenStatus(0x1c0, 0x1)"}) << row.name;
    EXPECT_TRUE(WinceImeOpen()) << row.name;
  }
}

TEST_F(ActivityTest, WithoutAHotKeyNothingIsHandedBack) {
  ActivityBackground();
  EXPECT_EQ(WinceCallsOf("keybd_event"), 0);
  EXPECT_EQ(WinceCallsOf("EnableHardwareKeyboard"), 0);
}

// Each setting on and off, seen in the call log.
TEST_F(ActivityTest, Settings) {
  struct Row {
    const char* key;
    int on;                 // the value that turns it on
    void (*act)();          // what the setting changes
    const char* call;       // the layer's call it adds
    uint32_t arg;           // that call's second argument (0: any)
  };
  const Row rows[] = {
      {"WinMobForceHideTaskBar", 1, [] { HostPollEvents(0); }, "SHFullScreen", 0x2A},
      {"UseWindowModeInBackground", 1, [] { ActivityBackground(); }, "SHFullScreen", 0x11},
      {"RedrawWindows", 1, [] { ActivityBackground(); }, "RedrawWindow", 0},
      {"WinMobDisableHotkey", 0, [] { HostApplyConfig(); }, "RegisterHotKey", 0},
      {"ForceCloseSoftwareInputPanels", 1, [] { ActivityBackground(); ActivityForeground(); }, "SipShowIM", 0},
      // The surface made again: its DirectDraw object.
      {"GX/RecreateGLSurfaceOnResume", 1, [] { ActivityBackground(); ActivityForeground(); }, "DirectDrawCreate", 0},
  };
  for (const Row& row : rows) {
    for (int on = 0; on <= 1; ++on) {
      if (WinceEntryStateGet()->activity == kActivityBackground) ToForeground();
      SetSettings({{row.key, on ? row.on : !row.on}});
      HostApplyConfig();
      WinceActivityStateGet()->resumeGrace = 0;
      int from = WinceCallCount();
      row.act();
      int count = 0;
      for (int i = from; i < WinceCallCount(); ++i) {
        WinceCall c = WinceCallAt(i);
        if (strcmp(c.name, row.call) == 0 && (row.arg == 0 || (c.count > 1 && c.args[1] == row.arg))) ++count;
      }
      if (on) {
        EXPECT_GT(count, 0) << row.key << " on";
      } else {
        EXPECT_EQ(count, 0) << row.key << " off";
      }
    }
  }
}

TEST_F(ActivityTest, TheWindowModeUsesTheWorkArea) {
  WinceSetWorkArea(RECT{0, 26, 240, 294});
  SetSetting("UseWindowModeInBackground", 1);
  HostApplyConfig();
  WinceActivityStateGet()->resumeGrace = 0;
  ActivityBackground();
  RECT r = {};
  GetWindowRect(window_, &r);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.bottom, 294);
  ActivityForeground();
  GetWindowRect(window_, &r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
