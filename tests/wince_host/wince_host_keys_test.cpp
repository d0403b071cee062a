// The window procedure's key, character, input-method and pointer rules, and its display
// and media messages, over recording doubles.

#include <gtest/gtest.h>

#include "service_record.h"
#include "wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "wince_display.h"

using namespace wce;

namespace {

class KeysTest : public RunningWindowTest {
 protected:
  std::vector<ServiceCall> Handled() { return ServiceCalls({"KeyMessageHandle"}); }
  LPARAM At(int x, int y) { return static_cast<LPARAM>(x | (y << 16)); }
};

TEST_F(KeysTest, AKeyReachesTheKeyboardHostBothWays) {
  EXPECT_EQ(Send(WM_KEYDOWN, 'A'), 0);
  EXPECT_EQ(Send(WM_KEYUP, 'A'), 0);
  EXPECT_EQ(Handled(), (std::vector<ServiceCall>{{"KeyMessageHandle", {'A', 1, 1}, 0}, {"KeyMessageHandle", {'A', 0, 1}, 0}}));
  // Only the press wakes a yield that waits for an event.
  EXPECT_EQ(ServiceCalls({"DeviceEventWake"}).size(), 1u);
}

TEST_F(KeysTest, VolumeKeysActOnRelease) {
  struct Row {
    WPARAM key;
    int up;
    int delayedKey;
  };
  for (Row row : {Row{0x75, 1, 0x26}, Row{0x76, 0, 0x28}}) {
    ServicesReset();
    Send(WM_KEYDOWN, row.key);
    EXPECT_TRUE(Handled().empty());
    EXPECT_TRUE(ServiceCalls({"VolumeKeyPressed"}).empty());
    Send(WM_KEYUP, row.key);
    std::vector<std::string> got = Timeline({"VolumeKeyPressed", "DelayedKeysDrop", "KeyMessageHandle"}, {});
    EXPECT_EQ(got, (std::vector<std::string>{"VolumeKeyPressed(" + std::to_string(row.up) + ")",
                                             "KeyMessageHandle(" + std::to_string(row.key) + ", 0, 1)"}))
        << Joined(got);
    // Ignored for the volume, and dropping the delayed arrow of its direction.
    ServicesReset();
    SetSettings({{"WinMobVolKeyIgnoreForVolume", 1}, {"WinMobVolKeyIgnoreForUpDown", 1}});
    Services().keyboardProperty[2] = 1;
    Send(WM_KEYUP, row.key);
    got = Timeline({"VolumeKeyPressed", "DelayedKeysDrop", "KeyMessageHandle"}, {});
    EXPECT_EQ(got, (std::vector<std::string>{"DelayedKeysDrop(" + std::to_string(row.delayedKey) + ")",
                                             "KeyMessageHandle(" + std::to_string(row.key) + ", 0, 1)"}))
        << Joined(got);
    // A keyboard without direction keys has no delayed arrows to drop.
    ServicesReset();
    SetSettings({{"WinMobVolKeyIgnoreForUpDown", 1}});
    Send(WM_KEYUP, row.key);
    EXPECT_TRUE(ServiceCalls({"DelayedKeysDrop"}).empty());
  }
}

TEST_F(KeysTest, ACompositionSwallowsItsEditingKeys) {
  SetSettings({{"WinMobET9", 1}});
  Send(WM_IME_STARTCOMPOSITION);
  EXPECT_EQ(WinceDisplayStateGet()->compositionFlag, 1);
  for (WPARAM key : {0x08, 0x0D, 0x1B, 0x25, 0x26, 0x27, 0x28}) {
    Send(WM_KEYDOWN, key);
    Send(WM_KEYUP, key);
  }
  EXPECT_TRUE(Handled().empty());
  Send(WM_KEYDOWN, 'B');
  EXPECT_EQ(Handled().size(), 1u);
  Send(WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(WinceDisplayStateGet()->compositionFlag, 0);
  Send(WM_KEYDOWN, 0x0D);
  EXPECT_EQ(Handled().size(), 2u);
}

TEST_F(KeysTest, WithoutT9TheCompositionIsNotFollowed) {
  Send(WM_IME_STARTCOMPOSITION);
  EXPECT_EQ(WinceDisplayStateGet()->compositionFlag, 0);
  Send(WM_KEYDOWN, 0x0D);
  EXPECT_EQ(Handled().size(), 1u);
}

TEST_F(KeysTest, ShiftWithADigitIsTheSystems) {
  Services().shiftState = 1;
  Send(WM_KEYDOWN, '5');
  Send(WM_KEYUP, '5');
  EXPECT_TRUE(Handled().empty());
  Send(WM_KEYDOWN, 'A');
  EXPECT_EQ(Handled().size(), 1u);
  Services().shiftState = 0;
  Send(WM_KEYDOWN, '5');
  EXPECT_EQ(Handled().size(), 2u);
}

TEST_F(KeysTest, EndPostsAClose) {
  Send(WM_KEYDOWN, 0x73);
  EXPECT_TRUE(Handled().empty());
  MSG m = {};
  ASSERT_TRUE(PeekMessageW(&m, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
}

TEST_F(KeysTest, WithKeyPollingOffKeysGoToTheSystem) {
  Services().keyPolling = 0;
  Send(WM_KEYDOWN, 'A');
  Send(WM_KEYUP, 'A');
  EXPECT_TRUE(Handled().empty());
}

TEST_F(KeysTest, CharactersAreQueuedUnlessSpellIgnoresThem) {
  for (int spell : {0, 1, 2}) {
    ServicesReset();
    SetSettings({{"WinMobDisableSpell", spell}});
    EXPECT_EQ(Send(WM_CHAR, 0x10041), 0);
    std::vector<ServiceCall> chars = ServiceCalls({"KeyboardQueueChar"});
    if (spell == 2) {
      EXPECT_TRUE(chars.empty());
    } else {
      EXPECT_EQ(chars, (std::vector<ServiceCall>{{"KeyboardQueueChar", {0x41}, 0}})) << spell;
    }
  }
}

TEST_F(KeysTest, TheInputMethodsQuestionIsAnswered) {
  EXPECT_EQ(Send(WM_IME_REQUEST, 0x1000), 1);
  EXPECT_EQ(Send(WM_IME_REQUEST, 0x0006), 0);
}

TEST_F(KeysTest, APressWithoutKeyStateFlagsIsDroppedWithItsRelease) {
  Send(WM_LBUTTONDOWN, 0, At(10, 20));
  Send(WM_LBUTTONUP, 0, At(10, 20));
  EXPECT_TRUE(ServiceCalls({"PointerButton"}).empty());
  Send(WM_LBUTTONDOWN, 1, At(11, 21));
  Send(WM_MOUSEMOVE, 1, At(12, 22));
  Send(WM_LBUTTONUP, 0, At(13, 23));
  Send(WM_LBUTTONDBLCLK, 1, At(14, 24));
  std::vector<std::string> got = Timeline({"PointerButton", "PointerMotion"}, {});
  EXPECT_EQ(got, (std::vector<std::string>{"PointerButton(0, 1, 11, 21)", "PointerMotion(12, 22, -1)",
                                           "PointerButton(0, 0, 13, 23)", "PointerButton(0, 1, 14, 24)"}))
      << Joined(got);
  // Every press wakes an event wait, dropped or not.
  EXPECT_EQ(ServiceCalls({"DeviceEventWake"}).size(), 3u);
}

TEST_F(KeysTest, WithThePointerGateOffThePointerIsTheSystems) {
  Services().pointerGate = 0;
  Send(WM_LBUTTONDOWN, 1, At(1, 2));
  Send(WM_MOUSEMOVE, 1, At(1, 2));
  Send(WM_LBUTTONUP, 0, At(1, 2));
  EXPECT_TRUE(ServiceCalls({"PointerButton", "PointerMotion"}).empty());
}

TEST_F(KeysTest, TheDisplaysMessages) {
  WinceDisplayStateGet()->orientationRestored = 1;
  SetSettings({{"ClearScreenOnRotation", 1}});
  EXPECT_EQ(Send(WM_SETTINGCHANGE, 0x3002), 0);
  EXPECT_EQ(Timeline({"n7qVideoStop", "DisplayClearScreen"}, {}),
            (std::vector<std::string>{"n7qVideoStop()", "DisplayClearScreen(0)"}));
  EXPECT_EQ(WinceDisplayStateGet()->resetupPending, 1);
  EXPECT_EQ(WinceDisplayStateGet()->orientationRestored, 0);
  ServicesReset();
  Send(WM_SETTINGCHANGE, 0x1234);
  EXPECT_TRUE(ServiceCalls().empty());

  Send(WM_SIZE, 0, At(240, 320));
  EXPECT_EQ(WinceDisplayStateGet()->sizeChanged, 1);
  Send(WM_PAINT);
  EXPECT_EQ(Timeline({"GdiRepaint", "DisplayPaint"}, {}),
            (std::vector<std::string>{"GdiRepaint()", "GdiRepaint()", "DisplayPaint(" +
                                          std::to_string(reinterpret_cast<uintptr_t>(window_)) + ")"}));
  // In the background only the repaint; the size stays as it was.
  WinceDisplayStateGet()->sizeChanged = 0;
  WinceEntryStateGet()->activity = kActivityBackground;
  ServicesReset();
  Send(WM_SIZE, 0, At(240, 320));
  Send(WM_PAINT);
  EXPECT_EQ(WinceDisplayStateGet()->sizeChanged, 0);
  EXPECT_EQ(Timeline({"GdiRepaint", "DisplayPaint"}, {}), (std::vector<std::string>{"GdiRepaint()", "GdiRepaint()"}));
}

TEST_F(KeysTest, MediaEventsWhenAPlayerExists) {
  Send(0x8001);
  EXPECT_TRUE(ServiceCalls({"MediaEventsHandle"}).empty());
  Services().mediaPlayer = 1;
  Send(0x8001);
  EXPECT_EQ(ServiceCalls({"MediaEventsHandle"}).size(), 1u);
}

}  // namespace
