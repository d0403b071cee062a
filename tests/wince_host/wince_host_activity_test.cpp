// Going to the background and coming back: each trigger, what the other concerns and the
// Device module hear in order, the close in the background, the Windows keys handed back to
// the system, and the settings that change the two moves.

#include <gtest/gtest.h>

#include "host/host_apply.h"
#include "host/host_device.h"
#include "host/host_upcalls.h"
#include "host/host_poll.h"
#include "service_record.h"
#include "wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "wince_display.h"

using namespace wce;

namespace {

class ActivityTest : public RunningWindowTest {
 protected:
  void ToBackground() {
    ASSERT_EQ(ActivityBackground(), 0);
    ASSERT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
    ServicesReset();
  }
  int Pauses() { return static_cast<int>(ServiceCalls({"DeviceNotify"}).size()); }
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
      {"hot key 0x5B", WM_HOTKEY, 0x5B},
      {"hot key 0x5C", WM_HOTKEY, 0x5C},
      {"key 0x5B", WM_KEYDOWN, 0x5B},
      {"Talk release", WM_KEYUP, 0x72},
      {"power off", 0x8003, 0},
  };
  for (const Row& row : rows) {
    WinceEntryStateGet()->activity = kActivityForeground;
    ServicesReset();
    Send(row.message, row.wparam);
    EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground) << row.name;
    EXPECT_EQ(ServiceCalls({"DeviceNotify"}), (std::vector<ServiceCall>{{"DeviceNotify", {0, 0}, 0}})) << row.name;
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
  EXPECT_EQ(Pauses(), 0);
  DestroyWindow(child);
}

TEST_F(ActivityTest, TheWindowsKeysGoToTheDesktop) {
  HWND desktop = WinceDesktopCreate();
  Send(WM_KEYDOWN, 0x5B);
  EXPECT_EQ(GetForegroundWindow(), desktop);
  EXPECT_TRUE(IsWindowVisible(desktop));
  // In the background (key polling off) a second press does nothing more.
  Send(WM_KEYDOWN, 0x5B);
  EXPECT_EQ(Pauses(), 1);
}

TEST_F(ActivityTest, ForegroundTriggers) {
  struct Row {
    const char* name;
    UINT message;
    WPARAM wparam;
  };
  const Row rows[] = {
      {"WM_ACTIVATE active", WM_ACTIVATE, WA_ACTIVE},
      {"WM_ACTIVATE click-active", WM_ACTIVATE, 2},
      {"WM_SETFOCUS", WM_SETFOCUS, 0},
      {"power on with the focus", 0x8005, 0},
      {"WM_CLOSE", WM_CLOSE, 0},
  };
  SetFocus(window_);
  for (const Row& row : rows) {
    ToBackground();
    WinceDisplayStateGet()->orientationRestored = 1;
    Send(row.message, row.wparam);
    EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground) << row.name;
    std::vector<ServiceCall> device = ServiceCalls({"DeviceNotify", "n7qDeviceUnYield"});
    ASSERT_GE(device.size(), 2u) << row.name;
    EXPECT_EQ(device[0], (ServiceCall{"DeviceNotify", {1, 0}, 0})) << row.name;
    EXPECT_EQ(device[1].name, "n7qDeviceUnYield") << row.name;
    if (row.message != WM_CLOSE) {
      EXPECT_EQ(WinceDisplayStateGet()->orientationRestored, 0) << row.name;
    }
  }
}

TEST_F(ActivityTest, PowerOnWithoutTheFocusLeavesTheBackground) {
  ToBackground();
  HWND desktop = WinceDesktopCreate();
  SetFocus(desktop);
  ServicesReset();
  Send(0x8005);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  EXPECT_EQ(Pauses(), 0);
}

TEST_F(ActivityTest, WhatTheBackgroundGivesUpInOrder) {
  Services().soundState = 256;
  Services().mediaPlayer = 1;
  int from = WinceCallCount();
  ASSERT_EQ(ActivityBackground(), 0);
  std::vector<std::string> got = Timeline(
      {"DeviceNotify", "HostSoundClose", "n7qVibraStop", "SuspendForBackground", "PointerGateOff", "KeyboardReset",
       "KeyPollingOff", "DisplayRestoreOrientation", "RegistryTweaksRestore"},
      {"UnregisterHotKey", "RedrawWindow"}, from);
  std::string w = Hex(window_);
  std::vector<std::string> expected = {"DeviceNotify(0, 0)", "HostSoundClose()", "n7qVibraStop()",
                                       "SuspendForBackground()", "PointerGateOff()", "KeyboardReset(1)",
                                       "KeyPollingOff()", "UnregisterHotKey(" + w + ", 0x5b)",
                                       "UnregisterHotKey(" + w + ", 0x5c)", "DisplayRestoreOrientation()",
                                       "RegistryTweaksRestore()"};
  // Then every top-level window is asked to redraw, the main window among them.
  ASSERT_GT(got.size(), expected.size()) << Joined(got);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(expected.size())), expected)
      << Joined(got);
  EXPECT_NE(std::find(got.begin(), got.end(), "RedrawWindow(" + w + ", 0x0, 0x0, 0x187)"), got.end()) << Joined(got);
  EXPECT_EQ(WinceDisplayStateGet()->orientationRestored, 1);
  EXPECT_EQ(WinceActivityStateGet()->soundWasStopped, 0);
}

TEST_F(ActivityTest, WhatTheForegroundTakesBackInOrder) {
  Services().soundState = 256;
  Services().mediaPlayer = 1;
  ActivityBackground();
  ServicesReset();
  Services().mediaPlayer = 1;
  int from = WinceCallCount();
  ASSERT_EQ(ActivityForeground(), 0);
  std::vector<std::string> got = Timeline(
      {"KeyPollingOn", "KeyboardReset", "PointerGateOn", "ResumeFromBackground", "HostSoundReopen",
       "RegistryTweaksApply", "DisplayRecreate", "DeviceNotify", "n7qDeviceUnYield"},
      {"SHFullScreen", "SetWindowPos", "RegisterHotKey"}, from);
  std::string w = Hex(window_);
  std::vector<std::string> expected = {"KeyPollingOn()", "KeyboardReset(1)", "PointerGateOn()",
                                       "SHFullScreen(" + w + ", 0x2a)", "SetWindowPos(" + w + ", 0x0, 0x14)",
                                       "ResumeFromBackground()", "RegisterHotKey(" + w + ", 0x5b, 0x8, 0x5b)",
                                       "RegisterHotKey(" + w + ", 0x5c, 0x8, 0x5c)", "HostSoundReopen()",
                                       "RegistryTweaksApply()", "DeviceNotify(1, 0)", "n7qDeviceUnYield()"};
  EXPECT_EQ(got, expected) << Joined(got);
  EXPECT_EQ(WinceDisplayStateGet()->resetupPending, 1);
  EXPECT_EQ(WinceActivityStateGet()->graceDeadline, WinceNowMs() + 1000);
}

TEST_F(ActivityTest, SoundThatWasNotRunningIsNotReopened) {
  Services().soundState = 2;
  ActivityBackground();
  ActivityForeground();
  EXPECT_TRUE(ServiceCalls({"HostSoundClose", "HostSoundReopen"}).empty());
}

TEST_F(ActivityTest, OnlyFromTheRightSideDoesAMoveHappen) {
  ActivityForeground();  // already in the foreground
  WinceEntryStateGet()->activity = kActivityNotShown;
  ActivityBackground();  // not shown yet
  EXPECT_TRUE(ServiceCalls({"DeviceNotify"}).empty());
}

TEST_F(ActivityTest, AHostDialogComesBackAlone) {
  WNDCLASSW c = {};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"dialog";
  RegisterClassW(&c);
  HWND dialog = CreateWindowExW(0, u"dialog", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ToBackground();
  WinceActivityStateGet()->hostDialogWindow = dialog;
  Services().fixedOrientationTurns = 1;
  EXPECT_EQ(Send(WM_ACTIVATE, WA_ACTIVE), 0);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogActive, 1);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogShown, 1);
  EXPECT_TRUE(IsWindowVisible(dialog));
  std::vector<std::string> got = Timeline({"DisplaySetFixedOrientation", "DisplayRecreate", "DisplayClearScreen", "DeviceNotify"}, {});
  EXPECT_EQ(got, (std::vector<std::string>{"DisplaySetFixedOrientation()", "DisplayRecreate()", "DisplayClearScreen(0)"}))
      << Joined(got);
  // While the dialog is active the application cannot be sent away again.
  ServicesReset();
  WinceEntryStateGet()->activity = kActivityForeground;
  ActivityBackground();
  EXPECT_TRUE(ServiceCalls({"DeviceNotify"}).empty());
  WinceActivityStateGet()->hostDialogWindow = nullptr;
  DestroyWindow(dialog);
}

// A quit in the background first brings the application back: it sees an unpause and then
// the exit, and the run stays quitting.
TEST_F(ActivityTest, ClosingInTheBackground) {
  Services().realDevice = true;
  DeviceNotify(kNotifyUnpause, 0);  // the run as it starts: running
  ActivityBackground();
  ASSERT_EQ(DeviceRunStateGet(), kRunPaused);
  ServicesReset();
  Services().realDevice = true;
  EXPECT_EQ(Send(WM_CLOSE), 0);
  std::vector<std::string> got = Timeline({"DeviceNotify", "n7qDeviceRequestQuit"}, {});
  EXPECT_EQ(got, (std::vector<std::string>{"DeviceNotify(1, 0)", "n7qDeviceRequestQuit()", "DeviceNotify(2, 0)"}))
      << Joined(got);
  EXPECT_EQ(DeviceRunStateGet(), kRunQuitting);
  EXPECT_EQ(n7qDeviceQuitRequested(), 0);  // the device core is not started in this test
  EXPECT_TRUE(IsWindow(window_));  // destroyed later, by the end of the run
}

TEST_F(ActivityTest, TheWindowsKeyIsHandedBackToTheSystem) {
  WinceDesktopCreate();
  ASSERT_EQ(WinceHotKeyWindow(0x5B), window_);
  int from = WinceCallCount();
  Send(WM_HOTKEY, 0x5B, (0x5B << 16) | MOD_WIN);
  std::vector<std::string> got =
      Timeline({}, {"UnregisterHotKey", "EnableHardwareKeyboard", "keybd_event"}, from);
  std::string w = Hex(window_);
  std::vector<std::string> expected = {
      "UnregisterHotKey(" + w + ", 0x5b)", "UnregisterHotKey(" + w + ", 0x5c)", "EnableHardwareKeyboard(0x0)",
      "keybd_event(0x5b, 0x0, 0x0, 0x0)",  "keybd_event(0x5b, 0x0, 0x2, 0x0)",  "keybd_event(0x5c, 0x0, 0x0, 0x0)",
      "keybd_event(0x5c, 0x0, 0x2, 0x0)",  "EnableHardwareKeyboard(0x1)"};
  EXPECT_EQ(got, expected) << Joined(got);
  EXPECT_TRUE(WinceHardwareKeyboardEnabled());
  EXPECT_EQ(WinceHotKeyWindow(0x5B), nullptr);
  // Coming back takes the keys again.
  ActivityForeground();
  EXPECT_EQ(WinceHotKeyWindow(0x5B), window_);
  EXPECT_EQ(WinceHotKeyWindow(0x5C), window_);
}

// Key input through the input method: its composition is cancelled and it is closed in the
// background, opened again in the foreground; not without alpha keys or with spell off.
TEST_F(ActivityTest, TheInputMethodGoesAndComesWithTheWindow) {
  struct Row {
    const char* name;
    int alpha, kind, spell;
    bool wanted;
  };
  const Row rows[] = {
      {"alpha keys", 1, 0, 0, true},
      {"closed slider", 0, 4, 0, true},
      {"neither", 0, 0, 0, false},
      {"spell off", 1, 0, 1, false},
  };
  for (const Row& row : rows) {
    ServicesReset();
    Services().keyboardProperty[1] = row.alpha;
    Services().keyboardKind = row.kind;
    SetSettings({{"WinMobDisableSpell", row.spell}});
    int from = WinceCallCount();
    ActivityBackground();
    std::vector<std::string> back = Timeline({}, {"ImmNotifyIME", "ImmSetOpenStatus"}, from);
    from = WinceCallCount();
    ActivityForeground();
    std::vector<std::string> front = Timeline({}, {"ImmNotifyIME", "ImmSetOpenStatus"}, from);
    if (!row.wanted) {
      EXPECT_TRUE(back.empty() && front.empty()) << row.name;
      continue;
    }
    ASSERT_EQ(back.size(), 2u) << row.name;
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
    const char* call;       // the layer's or a double's call it adds
    uint32_t arg;           // that call's second argument (0: any)
  };
  const Row rows[] = {
      {"WinMobForceHideTaskBar", 1, [] { HostPollEvents(0); }, "SHFullScreen", 0x2A},
      {"UseWindowModeInBackground", 1, [] { ActivityBackground(); }, "SHFullScreen", 0x11},
      {"RedrawWindows", 1, [] { ActivityBackground(); }, "RedrawWindow", 0},
      {"WinMobDisableHotkey", 0, [] { HostApplyConfig(); }, "RegisterHotKey", 0},
      {"ForceCloseSoftwareInputPanels", 1, [] { ActivityBackground(); ActivityForeground(); }, "SipShowIM", 0},
      {"GX/RecreateGLSurfaceOnResume", 1, [] { ActivityBackground(); ActivityForeground(); }, "DisplayRecreate", 0},
  };
  for (const Row& row : rows) {
    for (int on = 0; on <= 1; ++on) {
      WinceEntryStateGet()->activity = kActivityForeground;
      ServicesReset();
      SetSetting(row.key, on ? row.on : !row.on);
      HostApplyConfig();
      WinceActivityStateGet()->resumeGrace = 0;
      int from = WinceCallCount();
      row.act();
      int count = 0;
      for (int i = from; i < WinceCallCount(); ++i) {
        WinceCall c = WinceCallAt(i);
        if (strcmp(c.name, row.call) == 0 && (row.arg == 0 || (c.count > 1 && c.args[1] == row.arg))) ++count;
      }
      count += static_cast<int>(ServiceCalls({row.call}).size());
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
