// The power-notification thread, the charger event, the deferred suspend of the resume grace,
// the keep-awake requests, the exit status and the display's release at a device-core stop.

#include <gtest/gtest.h>

#include <thread>

#include "../support/wait_until.h"
#include "host/host_apply.h"
#include "host/host_device.h"
#include "host/host_exit.h"
#include "host/host_platform.h"
#include "host/host_poll.h"
#include "running_window.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "display/wince_display.h"
#include "window/wince_registry.h"

using namespace wce;

namespace {

class PowerTest : public RunningWindowTest {
 protected:
  void SetUp() override {
    RunningWindowTest::SetUp();
    // The thread publishes its queue after asking for the notices: both, or its refusal.
    WinceWindowRecord* r = WinceWindowRecordGet();
    WaitUntil("the power thread's queue or its refusal", [r] {
      return (WincePowerRequests() != 0 && r->powerQueue.load() != nullptr) || r->powerStop.load();
    });
  }
  // Waits for the next message of the main window and dispatches it; its number.
  UINT NextMessage() {
    MSG m = {};
    if (GetMessageW(&m, window_, 0, 0) <= 0) return 0;
    DispatchHostMessage(&m);
    return m.message;
  }
  void SetAcLine(BYTE line) {
    SYSTEM_POWER_STATUS_EX2 s = {};
    s.ACLineStatus = line;
    WinceSetPowerStatus(s);
  }
};

TEST_F(PowerTest, NoticesBecomeTheWindowsMessages) {
  ASSERT_EQ(WincePowerRequests(), 1);
  SetFocus(window_);
  WincePowerNotify(PBT_TRANSITION, POWER_STATE_SUSPEND);
  EXPECT_EQ(NextMessage(), UINT{kPowerOffMessage});
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  WincePowerNotify(PBT_TRANSITION, POWER_STATE_ON);
  EXPECT_EQ(NextMessage(), UINT{kPowerOnMessage});
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
  // Other kinds are not asked for, and none reaches the window (the window's own messages;
  // coming back it is to be painted again).
  WincePowerNotify(PBT_RESUME, 0);
  MSG m = {};
  EXPECT_FALSE(PeekMessageW(&m, window_, 0x8000, 0xFFFF, PM_NOREMOVE));
  std::vector<LoggedCall> asked = CallsNamed({"CreateMsgQueue", "RequestPowerNotifications"});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].args, (std::vector<uint32_t>{0, 20, 44, 1}));
  EXPECT_EQ(asked[1].args[1], PBT_TRANSITION | PBT_POWERSTATUSCHANGE);
}

// The application hears the charger event with 1 on external power, 0 otherwise.
TEST_F(PowerTest, AStatusChangePostsTheChargerEvent) {
  for (BYTE line : {AC_LINE_ONLINE, AC_LINE_OFFLINE, AC_LINE_UNKNOWN}) {
    ClearAppEvents();
    SetAcLine(line);
    WincePowerNotify(PBT_POWERSTATUSCHANGE, 0);
    EXPECT_EQ(NextMessage(), UINT{kPowerStatusMessage});
    EXPECT_EQ(Timeline({}), std::vector<std::string>{DeviceEventText(kDeviceEventPowerStatus, line == AC_LINE_ONLINE)})
        << int(line);
  }
  // A status that cannot be read posts nothing.
  ClearAppEvents();
  WinceFailCall("GetSystemPowerStatusEx2", 1, ERROR_GEN_FAILURE);
  WincePowerNotify(PBT_POWERSTATUSCHANGE, 0);
  EXPECT_EQ(NextMessage(), UINT{kPowerStatusMessage});
  EXPECT_TRUE(AppEvents().empty());
}

TEST_F(PowerTest, TheWindowsEndStopsTheThreadAndClosesTheQueueOnce) {
  HANDLE queue = WinceWindowRecordGet()->powerQueue.load();
  ASSERT_NE(queue, nullptr);
  Send(WM_CLOSE);  // signals the thread, which ends
  WaitForSingleObject(WinceWindowRecordGet()->powerThread, INFINITE);
  EXPECT_EQ(WincePowerRequests(), 0);
  int from = WinceCallCount();
  DestroyMainWindow();
  // The queue is still open when the window's end signals it, and is closed once, after.
  int modify = -1, close = -1;
  for (int i = from; i < WinceCallCount(); ++i) {
    WinceCall c = WinceCallAt(i);
    if (strcmp(c.name, "EventModify") == 0 && c.args[0] == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(queue))) modify = i;
    if (strcmp(c.name, "CloseMsgQueue") == 0) {
      EXPECT_EQ(close, -1) << "closed twice";
      close = i;
    }
  }
  EXPECT_GE(modify, 0);
  EXPECT_GT(close, modify);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WinceWindowRecordGet()->powerQueue.load(), nullptr);
}

// A refused queue or request ends the thread at once, with the stop flag set; the window
// still goes as usual.
TEST_F(PowerTest, RefusedQueueOrRequest) {
  for (const char* refused : {"CreateMsgQueue", "RequestPowerNotifications"}) {
    DestroyMainWindow();
    // A fresh start: the window not shown yet, so that its activation moves nothing.
    WinceActivityReset();
    WinceEntryStateGet()->activity = kActivityNotShown;
    WinceFailCall(refused, 1, ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(CreateMainWindow(), 0) << refused;
    WaitForSingleObject(WinceWindowRecordGet()->powerThread, INFINITE);
    EXPECT_EQ(WinceWindowRecordGet()->powerStop.load(), 1) << refused;
    EXPECT_EQ(WincePowerRequests(), 0) << refused;
    WincePowerNotify(PBT_TRANSITION, POWER_STATE_SUSPEND);
    MSG m = {};
    EXPECT_FALSE(PeekMessageW(&m, WinceEntryStateGet()->mainWindow, kPowerOffMessage, kPowerOnMessage, PM_NOREMOVE))
        << refused;
  }
  int closes = WinceCallsOf("CloseMsgQueue");
  DestroyMainWindow();
  // The queue the refused request left is closed with the window.
  EXPECT_EQ(WinceCallsOf("CloseMsgQueue"), closes + 1);
}

TEST_F(PowerTest, DelaySuspendAfterResume) {
  struct Row {
    const char* name;
    int delay;
    int presents;
    int pauseAtMs;  // the poll time at which the pause comes
  };
  const Row rows[] = {
      {"no frame", 1, 0, 1001},
      {"two frames", 1, 2, 300},
      {"setting off", 0, 0, 300},
  };
  for (const Row& row : rows) {
    if (WinceEntryStateGet()->activity == kActivityBackground) ActivityForeground();
    ClearAppEvents();
    SetSettings({{"DelaySuspendAfterResume", row.delay}});
    HostApplyConfig();
    WinceClockAdvance(300);
    for (int i = 0; i < row.presents; ++i) ResumeGracePresented();
    Send(WM_ACTIVATE, WA_INACTIVE);
    int at = 300;
    for (int t : {300, 900, 1000, 1001, 1100}) {
      WinceClockAdvance(static_cast<uint32_t>(t - at));
      at = t;
      HostPollEvents(0);
      bool paused = !AppEventsOf(kErrDevice, kNotifyPause).empty();
      EXPECT_EQ(paused, t >= row.pauseAtMs) << row.name << " at " << t;
      EXPECT_EQ(DeviceRunStateGet() == kRunPaused, t >= row.pauseAtMs) << row.name << " at " << t;
    }
    EXPECT_EQ(AppEvents().size(), 1u) << row.name;
    WinceClockAdvance(5000);
  }
}

TEST_F(PowerTest, KeepAwakeAsksTheSystemEveryHalfSecondAtMost) {
  ASSERT_EQ(HostDeviceInit(), 0);
  int at = 0;
  std::vector<int> asked;
  for (int t : {100, 499, 500, 900, 1200}) {
    WinceClockAdvance(static_cast<uint32_t>(t - at));
    at = t;
    int before = WinceCallsOf("SetSystemPowerState");
    HostDeviceKeepAwake(1, 0);
    if (WinceCallsOf("SetSystemPowerState") > before) asked.push_back(t);
  }
  EXPECT_EQ(asked, (std::vector<int>{500, 1200}));
  std::vector<LoggedCall> calls = CallsNamed({"SetSystemPowerState"});
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{0, POWER_STATE_ON, 0}));
}

// The orientation the application fixed and the registry tweaks go back, around a redraw of
// the whole screen.
TEST_F(PowerTest, TheDisplayIsGivenBackAtADeviceCoreStop) {
  const char16_t toshiba[] = u"SOFTWARE\\Toshiba\\Settings\\6Sensor";
  WinceRegistrySetDword(HKEY_LOCAL_MACHINE, toshiba, u"NoRotation", 0);
  WinceDisplayStateGet()->toshibaTweak = 1;
  RegistryTweaksApply();
  WinceDisplayStateGet()->fixScreenOrientation = 1;
  WinceDisplayStateGet()->orientationRestored = 0;
  int from = WinceCallCount();
  HostReleaseDisplay();
  std::vector<std::string> got = LayerCalls({"ChangeDisplaySettingsEx", "RedrawWindow", "RegistrySetDWORD"}, from);
  ASSERT_EQ(got.size(), 3u) << Joined(got);
  got[2] = got[2].substr(0, got[2].find('('));
  EXPECT_EQ(got, (std::vector<std::string>{"ChangeDisplaySettingsEx(0x0, 0x0, 0x0)",
                                           "RedrawWindow(0x0, 0x0, 0x0, 0x187)", "RegistrySetDWORD"}));
  DWORD noRotation = 1;
  EXPECT_TRUE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, toshiba, u"NoRotation", &noRotation));
  EXPECT_EQ(noRotation, 0u);
  HostDeviceTerminate(0x10000000);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityNotShown);
}

class ExitStatusTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    MakeHostFolder("Storage");
    WinceSetModulePath(u"\\Storage\\game.exe");
  }
};

TEST_F(ExitStatusTest, TheMarkerAsksForTheStatus) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (bool marker : {false, true}) {
    if (marker) WriteHostFile("Storage/n7q_deploy_flag.txt", "");
    HostPlatformTerminate();
    EXPECT_EQ(ReadHostFile("Storage/exited.txt"), marker ? "0" : "") << marker;
    EXPECT_EXIT(HostExit(1), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadHostFile("Storage/exited.txt"), marker ? "1" : "") << marker;
  }
}

}  // namespace
