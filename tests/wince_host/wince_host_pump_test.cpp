// The message pump: how long a slice waits, what ends it, the forced sleep, the background
// block that still answers a second instance, and the order of a host step's polls.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "host/host_apply.h"
#include "host/host_audio.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "host/host_poll.h"
#include "host/host_sleep.h"
#include "input/keyboard_module.h"
#include "running_window.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "display/wince_display.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"

using namespace wce;

void DeviceHostStep(int64_t now);

namespace {

// The main window running, typed characters queued for the application.
class PumpTest : public RunningWindowTest {
 protected:
  void SetUp() override {
    RunningWindowTest::SetUp();
    SetSettings({{"KeyboardCharDisabledAtStart", 0}});
    Restart(kModKeyboard);
    AudioReady();
  }
  // The characters the application heard.
  std::vector<int64_t> Chars() {
    std::vector<int64_t> out;
    for (const AppEvent& e : AppEventsOf(kErrKeyboard, kKeyboardEventChar)) out.push_back(e.value);
    return out;
  }
  // The elapse of every SetTimer of the slice.
  std::vector<uint32_t> TimerLengths() {
    std::vector<uint32_t> out;
    for (const LoggedCall& c : CallsNamed({"SetTimer"})) out.push_back(c.args[2]);
    return out;
  }
};

// The times are the ones the pump is given (the Timer module's clock, 0 at the device start).
TEST_F(PumpTest, ZeroReturnsAtOnceButSleepsOneMillisecondEveryInterval) {
  HeldClockDriver driver;
  HostSleepSlice(0, 0);
  HostSleepSlice(0, 200);  // exactly the interval: not yet
  EXPECT_TRUE(TimerLengths().empty());
  DWORD before = GetTickCount();
  HostSleepSlice(0, 201);
  EXPECT_EQ(TimerLengths(), std::vector<uint32_t>{1});
  EXPECT_EQ(GetTickCount() - before, 1u);
  HostSleepSlice(0, 202);  // the interval starts again from the forced sleep
  HostSleepSlice(0, 401);
  EXPECT_EQ(TimerLengths().size(), 1u);
  HostSleepSlice(0, 402);
  EXPECT_EQ(TimerLengths().size(), 2u);
}

// A caller on a clock behind the last one starts the interval again.
TEST_F(PumpTest, AClockBehindTheLastForcedSleepStartsTheIntervalAgain) {
  HeldClockDriver driver;
  HostSleepSlice(0, 5000);
  ASSERT_EQ(TimerLengths().size(), 1u);
  HostSleepSlice(0, 100);
  HostSleepSlice(0, 300);
  EXPECT_EQ(TimerLengths().size(), 1u);
  HostSleepSlice(0, 301);
  EXPECT_EQ(TimerLengths().size(), 2u);
}

TEST_F(PumpTest, SettingsChangeTheForcedSleep) {
  SetSettings({{"SleepInterval", 50}, {"SleepAmount", 3}});
  HostApplyConfig();
  HeldClockDriver driver;
  HostSleepSlice(0, 50);
  EXPECT_TRUE(TimerLengths().empty());
  HostSleepSlice(0, 51);
  EXPECT_EQ(TimerLengths(), std::vector<uint32_t>{3});
}

TEST_F(PumpTest, LongSlicesWaitFifteenMillisecondsAtMost) {
  HeldClockDriver driver;
  DWORD before = GetTickCount();
  HostSleepSlice(40, 0);
  EXPECT_EQ(GetTickCount() - before, 15u);
  EXPECT_EQ(TimerLengths(), std::vector<uint32_t>{15});
  EXPECT_EQ(WinceCallsOf("KillTimer"), 1);
}

// A play of one pass that has reached its end: the slice waits for it (1 ms, not 0), its
// graph stops on the end's notice in the wait, the media poll after the wait ends the play,
// and the end callback it queued reaches the application last, in the same slice.
TEST_F(PumpTest, AMediaPlayerTurnsZeroIntoOne) {
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  WinceClockAdvance(1000);  // the script's length
  HeldClockDriver driver;
  int from = WinceCallCount();
  HostSleepSlice(0, 0);
  EXPECT_EQ(TimerLengths(), std::vector<uint32_t>{1});
  std::vector<std::string> got = Timeline({"SetTimer", "KillTimer", "IMediaControl::StopWhenReady"}, from);
  EXPECT_EQ(got, (std::vector<std::string>{"SetTimer(0x0, 0x0, 0x1)", "IMediaControl::StopWhenReady()",
                                           "KillTimer(0x0, 0x1)",
                                           // the poll's stop and the graph's release
                                           "IMediaControl::StopWhenReady()", "IMediaControl::StopWhenReady()",
                                           "Audio event " + std::to_string(kMediaEventStopped)}))
      << Joined(got);
  EXPECT_EQ(MediaPlayerExists(), 0);
}

TEST_F(PumpTest, MessagesAreDispatchedWhileTheSliceWaits) {
  PostMessageW(window_, WM_CHAR, 'a', 0);
  HeldClockDriver driver;
  HostSleepSlice(5, 0);
  EXPECT_EQ(Chars(), std::vector<int64_t>{'a'});
}

TEST_F(PumpTest, TheYieldBreakFlagEndsTheWaitWithoutDispatching) {
  PostMessageW(window_, WM_CHAR, 'a', 0);
  n7qDeviceUnYield();  // as another thread of the application breaks the yield
  ASSERT_EQ(DeviceYieldBreakIsSet(), 1);
  DWORD before = GetTickCount();
  std::atomic<bool> returned{false}, rescued{false};
  std::thread guard([&] {
    // The clock held, only the flag can end the wait; when it does not, the timer is let go
    // so that the test can fail.
    if (!PollUntil("the slice to end on the flag", [&] { return returned.load(); }, std::chrono::milliseconds(10000))) {
      rescued.store(true);
      WinceClockAdvance(5);
    }
  });
  HostSleepSlice(5, 0);
  returned.store(true);
  guard.join();
  EXPECT_FALSE(rescued.load()) << "the wait did not end on the yield-break flag";
  EXPECT_EQ(GetTickCount(), before);
  EXPECT_TRUE(Chars().empty()) << "the message that ended the wait was dispatched";
  EXPECT_EQ(WinceCallsOf("KillTimer"), 1);
}

TEST_F(PumpTest, TheEndOfTheQueueEndsTheWait) {
  struct Row {
    const char* name;
    void (*end)();
  };
  const Row rows[] = {
      {"WM_QUIT", [] { PostQuitMessage(0); }},
      {"GetMessageW failing", [] { WinceFailCall("GetMessageW", 1, ERROR_INVALID_PARAMETER); }},
  };
  for (const Row& row : rows) {
    row.end();
    DWORD before = GetTickCount();
    HostSleepSlice(5, 0);
    EXPECT_EQ(GetTickCount(), before) << row.name;
  }
  EXPECT_EQ(WinceCallsOf("KillTimer"), 2);
}

// Without a timer nothing could end the wait: what waits is handled and the slice ends.
TEST_F(PumpTest, ARefusedTimerEndsTheSliceAfterWhatWaits) {
  WinceFailCall("SetTimer", 1, ERROR_NOT_ENOUGH_MEMORY);
  PostMessageW(window_, WM_CHAR, 'b', 0);
  DWORD before = GetTickCount();
  HostSleepSlice(5, 0);
  EXPECT_EQ(GetTickCount(), before);
  EXPECT_EQ(Chars(), std::vector<int64_t>{'b'});
  EXPECT_EQ(WinceCallsOf("KillTimer"), 0);
}

TEST_F(PumpTest, TheBackgroundBlocksButStillAnswersAnotherInstance) {
  ASSERT_EQ(ActivityBackground(), 0);
  ASSERT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  std::atomic<DWORD_PTR> answer{0};
  std::thread other([&] {
    DWORD_PTR result = 0;
    SendMessageTimeout(window_, 0x8F01, 0, 0, SMTO_NORMAL, 200, &result);
    answer.store(result);
    // The window comes back: the application runs again.
    PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  });
  HostSleepSlice(0, 0);
  other.join();
  EXPECT_EQ(answer.load(), 0x1234u);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
}

// The desktop (this thread's window) takes the front: the main window goes to the background.
// The scripted user's thread then brings the main window back: the activation is a message
// sent from that thread, run inside the block's GetMessageW, and the block must end on it alone.
TEST_F(PumpTest, AnActivationSentFromAnotherThreadEndsTheBackgroundBlock) {
  HWND desktop = WinceDesktopCreate();
  SetForegroundWindow(window_);
  SetForegroundWindow(desktop);
  ASSERT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  int before = WinceCallsOf("GetMessageW");
  std::atomic<bool> returned{false}, rescued{false};
  std::thread user([&] {
    // Once the block asks for a message, the window is brought back; nothing else is sent.
    if (WaitUntil("the background block to ask for a message", [&] { return WinceCallsOf("GetMessageW") > before; }))
      SetForegroundWindow(window_);
    if (!PollUntil("the background block to end", [&] { return returned.load(); }, std::chrono::milliseconds(10000))) {
      rescued.store(true);
      PostMessageW(window_, WM_CLOSE, 0, 0);  // lets the block go so that the test can fail
    }
  });
  HostSleepSlice(0, 0);
  returned.store(true);
  user.join();
  EXPECT_FALSE(rescued.load()) << "the block did not end after the sent activation";
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
  EXPECT_EQ(GetForegroundWindow(), window_);
}

// In the background, and under a host dialog, the main window's paint validates it: the pump
// comes to rest in the block's GetMessageW instead of fetching WM_PAINT after WM_PAINT.
TEST_F(PumpTest, TheBackgroundBlockComesToRest) {
  struct Row {
    const char* name;
    bool underDialog;
  };
  const Row rows[] = {{"in the background", false}, {"under a host dialog", true}};
  HWND desktop = WinceDesktopCreate();
  for (const Row& row : rows) {
    WinceEntryStateGet()->activity = kActivityForeground;
    SetForegroundWindow(window_);
    WinceActivityStateGet()->hostDialogWindow = row.underDialog ? desktop : nullptr;
    SetForegroundWindow(desktop);  // RedrawWindows (on by default) invalidates every window
    ASSERT_EQ(WinceEntryStateGet()->activity, kActivityBackground) << row.name;
    auto fetched = [] { return WinceCallsOf("GetMessageW") + WinceCallsOf("PeekMessageW"); };
    int before = fetched();
    std::atomic<int> fetches{-1};
    std::thread user([&] {
      // Time enough for a loop that never rests to fetch many times over.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      fetches.store(fetched() - before);
      // The dialog goes first (the post hands it over): the close brings the program back.
      WinceActivityStateGet()->hostDialogWindow = nullptr;
      PostMessageW(window_, WM_CLOSE, 0, 0);
    });
    HostSleepSlice(0, 0);
    user.join();
    EXPECT_LE(fetches.load(), 4) << row.name << ": the pump kept fetching paints";
    EXPECT_GE(fetches.load(), 1) << row.name;
  }
}

TEST_F(PumpTest, TheBackgroundBlockEndsWithTheQueue) {
  WinceEntryStateGet()->activity = kActivityBackground;
  WinceFailCall("GetMessageW", 1, ERROR_INVALID_PARAMETER);
  HostSleepSlice(0, 0);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
  EXPECT_EQ(WinceCallsOf("GetMessageW"), 1);
}

TEST_F(PumpTest, TheRealKeyBehindTheInputMethodsKeyArrives) {
  ASSERT_EQ(KeyPollingIsOn(), 1);
  SetFocus(window_);
  WinceImeKey('Q');
  HostSleepSlice(0, 0);
  int q = KeyIdOfVirtualKey('Q');
  ASSERT_NE(q, 0);
  EXPECT_EQ(Timeline({}), (std::vector<std::string>{KeyEventText(q, 1), KeyEventText(q, 0)}));
}

// The media first, then sound, sockets, vibration, keys and the accelerometer; then the host's
// own events: the task bar hidden again, and the suspend the grace deferred, now that it is
// over (the Toshiba switch is no longer written then).
TEST_F(PumpTest, AHostStepPollsInThisHostsOrder) {
  WatchPolls();
  WinceRegistrySetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Toshiba\\Settings\\6Sensor", u"NoRotation", 0);
  WinceDisplayStateGet()->toshibaTweak = 1;
  // An up arrow is held back for a volume key that might follow.
  SetSettings({{"WinMobForceHideTaskBar", 1},
               {"DelaySuspendAfterResume", 1},
               {"WinMobVolKeyIgnoreForUpDown", 50},
               {"KeyboardHasDirectionKeys", 1}});
  Restart(kModKeyboard);
  HostApplyConfig();  // the resume grace starts
  Send(WM_KEYDOWN, VK_UP);
  ActivityBackground();  // deferred by the grace
  ASSERT_EQ(WinceActivityStateGet()->suspendPending, 1);
  ASSERT_TRUE(AppEvents().empty()) << "the arrow went out at once";
  WinceClockAdvance(1001);  // the grace is over at this step, and the arrow is due
  int from = WinceCallCount();
  DeviceHostStep(0);
  std::vector<std::string> order = Timeline({"SHFullScreen", "RegistrySetDWORD"}, from);
  // The held-back arrow goes out in the keyboard's place.
  std::vector<std::string> expected = {PollText(kPolledVideo, 0),    PollText(kPolledAudio, 0),
                                       PollText(kPolledSound, 0),    PollText(kPolledSocket, 0),
                                       PollText(kPolledVibra, 0),    PollText(kPolledKeyboard, 0),
                                       KeyEventText(KeyIdOfVirtualKey(VK_UP), 1),
                                       PollText(kPolledAccelerometer, 0),
                                       "SHFullScreen(" + Hex(window_) + ", 0x2a)",
                                       DeviceEventText(kNotifyPause, 0),
                                       // and the background's reset releases it
                                       KeyEventText(KeyIdOfVirtualKey(VK_UP), 0)};
  EXPECT_EQ(order, expected) << Joined(order);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground);
}

// Each write turns the device's switch off and flushes the machine's keys.
TEST_F(PumpTest, TheRotationSwitchIsWrittenOnEveryStepOfTheGrace) {
  const char16_t toshiba[] = u"SOFTWARE\\Toshiba\\Settings\\6Sensor";
  WinceRegistrySetDword(HKEY_LOCAL_MACHINE, toshiba, u"NoRotation", 0);
  WinceDisplayStateGet()->toshibaTweak = 1;
  HostApplyConfig();
  int flushes = WinceRegistryFlushes(HKEY_LOCAL_MACHINE);
  HostPollEvents(0);
  DWORD noRotation = 0;
  EXPECT_TRUE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, toshiba, u"NoRotation", &noRotation));
  EXPECT_EQ(noRotation, 1u);
  WinceClockAdvance(1000);
  HostPollEvents(0);  // the deadline itself is still inside
  WinceClockAdvance(1);
  HostPollEvents(0);
  EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE) - flushes, 2);
  WinceDisplayStateGet()->toshibaTweak = 0;
  HostApplyConfig();
  HostPollEvents(0);
  EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE) - flushes, 2);
}

}  // namespace
