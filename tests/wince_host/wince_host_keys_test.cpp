// The window procedure's key, character, input-method and pointer messages, and its display
// and media messages, over the running modules and the layer's device: what the keyboard
// decides for each key is seen as the application sees it (its handlers' events, the key
// state and the character queue it reads), what the window does on the screen and with the
// player in the layer's log.

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_module.h"
#include "error_state.h"
#include "host/host_audio.h"
#include "host/host_upcalls.h"
#include "host/host_video.h"
#include "input/keyboard_module.h"
#include "input/pointer_module.h"
#include "surface/surface_module.h"
#include "input_host_fixture.h"
#include "key_ids.h"
#include "module_table.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "display/wince_display.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"
#include "input/wince_pointer.h"

using namespace wce;

namespace {

std::vector<std::string> pointer_seen;

N7Q_APPCALL int OnPointerButton(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  const PointerButtonEventData* e = reinterpret_cast<const PointerButtonEventData*>(data);
  pointer_seen.push_back("button " + std::to_string(e->button) + " " + std::to_string(e->down) + " at " +
                         std::to_string(e->x) + "," + std::to_string(e->y));
  return 0;
}
N7Q_APPCALL int OnPointerMotion(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  const PointerMotionEventData* e = reinterpret_cast<const PointerMotionEventData*>(data);
  pointer_seen.push_back("motion " + std::to_string(e->x) + "," + std::to_string(e->y));
  return 0;
}

class KeysTest : public InputHostTest {
 protected:
  void SetUp() override {
    InputHostTest::SetUp();
    pointer_seen.clear();
  }
  LPARAM At(int x, int y) { return static_cast<LPARAM>(x | (y << 16)); }
  void Setting(const char* key, const char* value) { ConfigSet("N7Q", key, value, 1); }
  // A yield that waits for an event is in progress on this thread.
  void YieldUntilEventWaits() {
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ASSERT_NE(trs, nullptr);
    trs->yieldUntilEventNesting = 1;
    trs->yieldInterrupt = 0;
  }
  // Whether something woke it; the yield is over then.
  bool YieldWoken() {
    bool woken = DeviceYieldBreakIsSet() != 0;
    ThreadRuntimeStateGet()->yieldInterrupt = 0;
    ThreadRuntimeStateGet()->yieldUntilEventNesting = 0;
    return woken;
  }
  void StartPointer() {
    StartModules(kModPointer);
    ASSERT_TRUE(ModuleIsStarted(kModPointer));
    ASSERT_EQ(n7qPointerRegister(kPointerEventButton, OnPointerButton, 0), 0);
    ASSERT_EQ(n7qPointerRegister(kPointerEventMotion, OnPointerMotion, 0), 0);
  }
  std::vector<std::string> Pointer() {
    CallbackDrainQueue();
    std::vector<std::string> seen = pointer_seen;
    pointer_seen.clear();
    return seen;
  }
  // The calls of these names in the layer's log from index from, in order.
  static std::vector<std::string> LoggedSince(int from, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (int i = from; i < WinceCallCount(); ++i) {
      WinceCall c = WinceCallAt(i);
      for (const char* name : names)
        if (strcmp(c.name, name) == 0) out.push_back(c.name);
    }
    return out;
  }
};

TEST_F(KeysTest, AKeyReachesTheApplicationBothWays) {
  StartKeyboard();
  EXPECT_EQ(Send(WM_KEYDOWN, 'A'), 0);
  EXPECT_EQ(Send(WM_KEYUP, 'A'), 0);
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA, 1}, {kKeyLetterA, 0}}));
  // Only the press wakes a yield that waits for an event, a key without a KeyId too.
  YieldUntilEventWaits();
  Send(WM_KEYUP, VK_CONVERT);
  EXPECT_FALSE(YieldWoken()) << "a release";
  YieldUntilEventWaits();
  Send(WM_KEYDOWN, VK_CONVERT);
  EXPECT_TRUE(YieldWoken()) << "a press";
  EXPECT_TRUE(Keys().empty());
}

// A volume key changes the volume on its release and takes the arrow of its direction that
// was held back for it; its own press and release reach the application as a whole press.
TEST_F(KeysTest, VolumeKeysActOnRelease) {
  struct Row {
    WPARAM key;
    int up;
    int keyId;
    int dropped, kept;  // the held-back arrow it takes, the other one
  };
  int64_t start = 0;
  for (Row row : {Row{VK_TVOLUMEUP, 1, kKeyVolUp, kKeyUp, kKeyDown}, Row{VK_TVOLUMEDOWN, 0, kKeyVolDown, kKeyDown, kKeyUp}}) {
    SCOPED_TRACE(testing::Message() << "volume key " << row.key);
    StartKeyboard();
    Send(WM_KEYDOWN, row.key);
    EXPECT_TRUE(Delivered().empty()) << "nothing on the press";
    Send(WM_KEYUP, row.key);
    EXPECT_EQ(Delivered(), (Events{{kVolumeKey, row.up}, {row.keyId, 1}, {row.keyId, 0}}));
    StopKeyboard();

    // Left to the application for the volume, and taking the arrows held back for it.
    StartKeyboard({{"WinMobVolKeyIgnoreForUpDown", "100"}});
    Setting("WinMobVolKeyIgnoreForVolume", "1");
    start += 1000;
    ClockTo(start);
    Send(WM_KEYDOWN, VK_UP);
    Send(WM_KEYDOWN, VK_DOWN);
    Send(WM_KEYUP, row.key);
    EXPECT_EQ(Delivered(), (Events{{row.keyId, 1}, {row.keyId, 0}})) << "no volume change";
    ClockTo(start + 101);
    HostKeyboardPoll();
    EXPECT_EQ(Delivered(), (Events{{row.kept, 1}})) << "the other arrow goes when due";
    StopKeyboard();

    // A keyboard without direction keys holds no arrow back: each is the system's.
    StartKeyboard({{"WinMobVolKeyIgnoreForUpDown", "100"}, {"KeyboardHasDirectionKeys", "0"}});
    Send(WM_KEYDOWN, VK_UP);
    Send(WM_KEYUP, row.key);
    ClockTo(start + 500);
    HostKeyboardPoll();
    EXPECT_EQ(Delivered(), (Events{{kVolumeKey, row.up}, {row.keyId, 1}, {row.keyId, 0}}));
    StopKeyboard();
  }
}

TEST_F(KeysTest, ACompositionSwallowsItsEditingKeys) {
  StartKeyboard();
  Setting("WinMobET9", "1");
  Send(WM_IME_STARTCOMPOSITION);
  EXPECT_EQ(WinceDisplayStateGet()->compositionFlag, 1);
  for (WPARAM key : {VK_BACK, VK_RETURN, VK_ESCAPE, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
    EXPECT_EQ(Send(WM_KEYDOWN, key), 0);
    EXPECT_EQ(Send(WM_KEYUP, key), 0);
  }
  EXPECT_TRUE(Keys().empty());
  Send(WM_KEYDOWN, 'B');
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA + 1, 1}}));
  Send(WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(WinceDisplayStateGet()->compositionFlag, 0);
  Send(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(Keys(), (Events{{kKeyOk, 1}}));
}

TEST_F(KeysTest, WithoutT9TheCompositionIsNotFollowed) {
  StartKeyboard();
  Send(WM_IME_STARTCOMPOSITION);
  EXPECT_EQ(WinceDisplayStateGet()->compositionFlag, 0);
  Send(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(Keys(), (Events{{kKeyOk, 1}}));
}

TEST_F(KeysTest, ShiftWithADigitIsTheSystems) {
  StartKeyboard();
  Send(WM_KEYDOWN, VK_SHIFT);
  EXPECT_EQ(Keys(), (Events{{kKeyShift, 1}}));
  Send(WM_KEYDOWN, '5');
  Send(WM_KEYUP, '5');
  EXPECT_TRUE(Keys().empty());
  Send(WM_KEYDOWN, 'A');
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA, 1}}));
  Send(WM_KEYUP, VK_SHIFT);
  Send(WM_KEYDOWN, '5');
  EXPECT_EQ(Keys(), (Events{{kKeyShift, 0}, {kKeyDigit0 + 5, 1}}));
}

TEST_F(KeysTest, EndPostsAClose) {
  StartKeyboard();
  Send(WM_KEYDOWN, VK_TEND);
  EXPECT_TRUE(Keys().empty());
  MSG m = {};
  ASSERT_TRUE(PeekMessageW(&m, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
}

TEST_F(KeysTest, WithKeyPollingOffKeysGoToTheSystem) {
  StartKeyboard();
  KeyPollingOff();
  Send(WM_KEYDOWN, 'A');
  Send(WM_KEYUP, 'A');
  EXPECT_TRUE(Keys().empty());
  KeyPollingOn();
  Send(WM_KEYDOWN, 'A');
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA, 1}}));
}

// A Windows key's hot key goes to the desktop, and the key is handed back to the system as the
// window goes to the background.
TEST_F(KeysTest, TheWindowsKeysGoToTheDesktop) {
  StartKeyboard();
  for (WPARAM key : {VK_LWIN, VK_RWIN}) {
    int from = WinceCallCount();
    EXPECT_EQ(Send(WM_HOTKEY, key), 0);
    EXPECT_EQ(WinceEntryStateGet()->activity, kActivityBackground) << key;
    EXPECT_EQ(LoggedSince(from, {"keybd_event"}).size(), 4u) << "both keys pressed and released again: " << key;
    ActivityForeground();
  }
  int from = WinceCallCount();
  Send(WM_HOTKEY, 'A');
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
  EXPECT_TRUE(LoggedSince(from, {"keybd_event"}).empty());
}

TEST_F(KeysTest, CharactersAreQueuedUnlessSpellIgnoresThem) {
  StartKeyboard({{"KeyboardCharDisabledAtStart", "0"}});
  for (const char* spell : {"0", "1", "2"}) {
    Setting("WinMobDisableSpell", spell);
    EXPECT_EQ(Send(WM_CHAR, 0x10041), 0);
    EXPECT_EQ(n7qKeyboardGetChar(), strcmp(spell, "2") == 0 ? 0xFFFF : 0x41) << spell;
    EXPECT_EQ(n7qKeyboardGetChar(), 0xFFFF) << "one character only";
  }
}

TEST_F(KeysTest, TheInputMethodsQuestionIsAnswered) {
  EXPECT_EQ(Send(WM_IME_REQUEST, IMR_ISIMEAWARE), 1);
  EXPECT_EQ(Send(WM_IME_REQUEST, 0x0006), 0);
}

TEST_F(KeysTest, APressWithoutKeyStateFlagsIsDroppedWithItsRelease) {
  StartPointer();
  YieldUntilEventWaits();
  Send(WM_LBUTTONDOWN, 0, At(10, 20));
  EXPECT_TRUE(YieldWoken()) << "a dropped press wakes an event wait too";
  YieldUntilEventWaits();
  Send(WM_LBUTTONUP, 0, At(10, 20));
  EXPECT_FALSE(YieldWoken()) << "a release does not";
  EXPECT_TRUE(Pointer().empty()) << "the press and its release dropped";
  Send(WM_LBUTTONDOWN, 1, At(11, 21));
  Send(WM_MOUSEMOVE, 1, At(12, 22));
  Send(WM_LBUTTONUP, 0, At(13, 23));
  Send(WM_LBUTTONDBLCLK, 1, At(14, 24));
  EXPECT_EQ(Pointer(), (std::vector<std::string>{"motion 11,21", "button 0 1 at 11,21", "motion 12,22",
                                                 "motion 13,23", "button 0 0 at 13,23", "motion 14,24",
                                                 "button 0 1 at 14,24"}));
}

TEST_F(KeysTest, WithThePointerGateOffThePointerIsTheSystems) {
  StartPointer();
  PointerGateOff();
  Send(WM_LBUTTONDOWN, 1, At(1, 2));
  Send(WM_MOUSEMOVE, 1, At(1, 2));
  Send(WM_LBUTTONUP, 0, At(1, 2));
  EXPECT_TRUE(Pointer().empty());
}

// A rotation stops the video before the screen is cleared for the new layout.
TEST_F(KeysTest, TheDisplaysMessages) {
  WriteHostFile("clip.mp4", "....ftyp");
  WinceMediaScript movie;
  movie.video = true;
  WinceMediaScriptFile(u"\\clip.mp4", movie);
  StartModules(kModVideo);
  ASSERT_TRUE(ModuleIsStarted(kModVideo));
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 100, 100, 1), 0);
  WinceDisplayStateGet()->orientationRestored = 1;
  Setting("ClearScreenOnRotation", "1");
  int from = WinceCallCount();
  EXPECT_EQ(Send(WM_SETTINGCHANGE, SETTINGCHANGE_RESET), 0);
  std::vector<std::string> steps = LoggedSince(from, {"IMediaControl::StopWhenReady", "BitBlt"});
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps.front(), "IMediaControl::StopWhenReady");
  EXPECT_EQ(steps.back(), "BitBlt");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "BitBlt"), 1) << "cleared once, after the stop";
  EXPECT_EQ(WinceDisplayStateGet()->resetupPending, 1);
  EXPECT_EQ(WinceDisplayStateGet()->orientationRestored, 0);
  // Another setting changes nothing.
  WinceDisplayStateGet()->resetupPending = 0;
  from = WinceCallCount();
  Send(WM_SETTINGCHANGE, 0x1234);
  EXPECT_TRUE(LoggedSince(from, {"IMediaControl::StopWhenReady", "BitBlt"}).empty());
  EXPECT_EQ(WinceDisplayStateGet()->resetupPending, 0);

  // In the foreground the size is taken and the window painted; in the background the size
  // stays as it was and the window is only validated.
  Send(WM_SIZE, 0, At(240, 320));
  EXPECT_EQ(WinceDisplayStateGet()->sizeChanged, 1);
  from = WinceCallCount();
  Send(WM_PAINT);
  EXPECT_EQ(LoggedSince(from, {"BeginPaint", "EndPaint", "ValidateRect"}),
            (std::vector<std::string>{"BeginPaint", "EndPaint"}));
  WinceDisplayStateGet()->sizeChanged = 0;
  WinceEntryStateGet()->activity = kActivityBackground;
  Send(WM_SIZE, 0, At(240, 320));
  from = WinceCallCount();
  Send(WM_PAINT);
  EXPECT_EQ(WinceDisplayStateGet()->sizeChanged, 0);
  EXPECT_EQ(LoggedSince(from, {"BeginPaint", "EndPaint", "ValidateRect"}), (std::vector<std::string>{"ValidateRect"}));
  WinceEntryStateGet()->activity = kActivityForeground;
  HostVideoStop();
  ReleaseGraph();
  DestroyCurrentPlayer();
}

// In the background a GDI picture is shown again whenever the window is sized, moved or
// painted; in the foreground the application's next frame does that.
TEST_F(KeysTest, InTheBackgroundTheWindowShowsTheGdiPictureAgain) {
  Setting("WinmobUseGDI", "1");
  StartModules(kModSurface);
  SurfaceConfigure();
  ASSERT_EQ(WinceDisplayStateGet()->backend, kBackendGdi);
  WinceDisplayStateGet()->resetupPending = 0;
  WINDOWPOS position = {};  // a change of the z-order alone: the system sends no size
  position.hwnd = window_;
  position.flags = SWP_NOSIZE | SWP_NOMOVE;
  const struct {
    UINT message;
    LPARAM lparam;
  } kMessages[] = {{WM_SIZE, At(240, 320)}, {WM_WINDOWPOSCHANGED, reinterpret_cast<LPARAM>(&position)}, {WM_PAINT, 0}};
  int blits = WinceCallsOf("BitBlt");
  for (const auto& m : kMessages) Send(m.message, 0, m.lparam);
  EXPECT_EQ(WinceCallsOf("BitBlt"), blits) << "not in the foreground";
  WinceEntryStateGet()->activity = kActivityBackground;
  for (const auto& m : kMessages) {
    blits = WinceCallsOf("BitBlt");
    Send(m.message, 0, m.lparam);
    EXPECT_EQ(WinceCallsOf("BitBlt"), blits + 1) << m.message;
  }
  WinceEntryStateGet()->activity = kActivityForeground;
}

TEST_F(KeysTest, MediaEventsWhenAPlayerExists) {
  Send(kMediaEventMessage);
  EXPECT_EQ(WinceCallsOf("IMediaEventEx::GetEvent"), 0) << "no player, no events asked";
  WriteHostFile("song.mp3", "ID3....");
  WinceMediaScriptFile(u"\\song.mp3", WinceMediaScript{});
  ASSERT_EQ(HostAudioInit(), 0);
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  WinceClockAdvance(1000);
  int from = WinceCallCount();
  Send(kMediaEventMessage);
  std::vector<std::string> handled = LoggedSince(from, {"IMediaEventEx::GetEvent", "IMediaControl::StopWhenReady"});
  ASSERT_GE(handled.size(), 2u) << "the events asked for, the end they tell of handled";
  EXPECT_EQ(handled.front(), "IMediaEventEx::GetEvent");
  EXPECT_NE(std::find(handled.begin(), handled.end(), "IMediaControl::StopWhenReady"), handled.end());
  HostAudioTerminate();
  ReleaseGraph();
  DestroyCurrentPlayer();
}

}  // namespace
