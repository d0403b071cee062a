// The registry helpers and the two tweaks: exchanged when the window comes forward, written
// again in the resume grace, given back when it leaves; only values saved from the device
// are written back.

#include <gtest/gtest.h>

#include <string>

#include "host/host_traits.h"
#include "host_fixture.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "device_info/wince_device.h"
#include "display/wince_display.h"
#include "window/wince_registry.h"

using namespace wce;

// The configuration store, for RegistryHideClock.
int ConfigInit();
void ConfigTerminate();
int ConfigSet(const char* section, const char* key, const char* value, int replace);

namespace {

// Read and written under HKEY_LOCAL_MACHINE, while the taskbar key is under HKEY_CURRENT_USER; a
// test that mixes up the roots finds no value.
const char16_t kToshiba[] = u"SOFTWARE\\Toshiba\\Settings\\6Sensor";
const char16_t kTaskbar[] = u"SOFTWARE\\Microsoft\\Shell\\Taskbar";

// The state structs outlive a single test, so they are cleared on both sides of it: a value saved
// by one test would otherwise be written back by the next one's restore.
class TweakTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    *WinceDeviceStateGet() = WinceDeviceState{};
    *WinceTweakStateGet() = WinceTweakState{};
    *WinceDisplayStateGet() = WinceDisplayState{};
    // A fresh store has no RegistryHideClock, and an unset one counts as on, so the clock tweak is
    // active unless a test sets it to "0".
    ConfigInit();
  }
  void TearDown() override {
    ConfigTerminate();
    // Checked for each test of the fixture, so a registry helper that forgets to close a key on
    // any path taken here fails the test that took it.
    EXPECT_EQ(WinceRegistryOpenKeys(), 0) << "every key is closed";
    *WinceTweakStateGet() = WinceTweakState{};
    *WinceDisplayStateGet() = WinceDisplayState{};
    *WinceDeviceStateGet() = WinceDeviceState{};
    WinceHostTest::TearDown();
  }
  // A Pocket PC with both values as the device has them; the Toshiba switch tweaked.
  void Device(DWORD noRotation, const char16_t* clock) {
    // Both conditions of the two tweaks are met here: the device class for the clock, the tweak
    // flag for the switch. A test that wants another combination must overwrite them after this
    // call. Setting the values also makes their keys.
    WinceDeviceStateGet()->deviceClass = kDeviceClassPocketPc;
    WinceDisplayStateGet()->toshibaTweak = 1;
    WinceRegistrySetDword(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", noRotation);
    WinceRegistrySetString(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", clock);
  }
  static DWORD NoRotation() {
    // A failed read leaves this marker, which equals none of the values the tests expect, so the
    // comparison fails as well.
    DWORD v = 0xDEAD;
    EXPECT_TRUE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", &v));
    return v;
  }
  static std::u16string Clock() {
    WCHAR text[16] = {};
    EXPECT_TRUE(WinceRegistryGetString(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", text, 16));
    return text;
  }
};

TEST_F(TweakTest, ExchangedInFrontGivenBackBehind) {
  Device(0, u"0");
  RegistryTweaksApply();
  EXPECT_EQ(NoRotation(), 1u);
  EXPECT_EQ(Clock(), u"1");
  EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE), 1);
  RegistryTweaksRestore();
  EXPECT_EQ(NoRotation(), 0u);
  EXPECT_EQ(Clock(), u"0");
  // A second round saves again what the device has now.
  WinceRegistrySetDword(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", 2);
  // Two exchanges without a restore between them: the first saves 2 and writes 1, the second finds
  // that 1 and must not save it over the 2.
  RegistryTweaksApply();
  RegistryTweaksApply();
  EXPECT_EQ(NoRotation(), 1u);
  RegistryTweaksRestore();
  EXPECT_EQ(NoRotation(), 2u) << "the second exchange kept the device's value, not our 1";
  // One flush for each of the three exchanges; the two restores add none.
  EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE), 3);
}

TEST_F(TweakTest, EachTweakOnlyUnderItsCondition) {
  struct Row {
    uint8_t toshiba;
    int32_t deviceClass;
    const char* hideClock;  // null: not set (on)
    DWORD noRotation;
    const char16_t* clock;
  };
  // The first row meets both conditions and the others take away one or more. The smartphone row
  // shows that the switch does not depend on the device class, the fourth that "0" turns the clock
  // tweak off on a Pocket PC, the last that "1" does not turn it on for another class.
  const Row rows[] = {
      {1, kDeviceClassPocketPc, nullptr, 1, u"1"},
      {0, kDeviceClassPocketPc, nullptr, 0, u"1"},
      {1, kDeviceClassSmartPhone, nullptr, 1, u"0"},
      {1, kDeviceClassPocketPc, "0", 1, u"0"},
      {0, kDeviceClassOther, "1", 0, u"0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.toshiba) << " " << row.deviceClass << " " << (row.hideClock ? row.hideClock : "-"));
    // Starts the registry and its flush count over, which is why each row can expect exactly one
    // flush.
    WinceReset();
    ConfigTerminate();
    ConfigInit();
    *WinceTweakStateGet() = WinceTweakState{};
    Device(0, u"0");
    // Must follow Device(), which sets the tweak flag and the Pocket PC class itself.
    WinceDisplayStateGet()->toshibaTweak = row.toshiba;
    WinceDeviceStateGet()->deviceClass = row.deviceClass;
    if (row.hideClock) ConfigSet("N7Q", "RegistryHideClock", row.hideClock, 1);
    RegistryTweaksApply();
    EXPECT_EQ(NoRotation(), row.noRotation);
    EXPECT_EQ(Clock(), row.clock);
    EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE), 1) << "HKLM is flushed either way";
    RegistryTweaksRestore();
    // The same for each row: a tweaked value returns to 0 and an untouched one never left it.
    EXPECT_EQ(NoRotation(), 0u);
    EXPECT_EQ(Clock(), u"0");
  }
}

TEST_F(TweakTest, ARestoreWithoutExchangeWritesNothing) {
  Device(0, u"0");
  RegistryTweaksRestore();
  // Device() filled the registry through the test controls, which these counts do not include, so
  // zero means that the restore itself wrote nothing.
  EXPECT_EQ(WinceCallsOf("RegistrySetDWORD") + WinceCallsOf("RegistrySetString"), 0);
  EXPECT_EQ(NoRotation(), 0u);
  EXPECT_EQ(Clock(), u"0");
}

TEST_F(TweakTest, ARunThatStayedInFrontLeavesTheSwitchAsItWas) {
  // The resume grace writes the switch on every poll; the device core's stop gives it back.
  for (DWORD before : {0u, 1u}) {
    SCOPED_TRACE(before);
    *WinceTweakStateGet() = WinceTweakState{};
    Device(before, u"0");
    // The first write saves the device's value, the second finds our 1 there. Starting from 0
    // catches a second write that saves that 1; starting from 1 catches a restore that merely
    // clears the switch.
    RegistryRotationSwitchWrite();
    RegistryRotationSwitchWrite();
    EXPECT_EQ(NoRotation(), 1u);
    RegistryTweaksRestore();
    EXPECT_EQ(NoRotation(), before);
  }
  WinceDisplayStateGet()->toshibaTweak = 0;
  // The writes in the loop have already flushed, so only the difference from this count tells
  // whether the next write did anything.
  int flushes = WinceRegistryFlushes(HKEY_LOCAL_MACHINE);
  RegistryRotationSwitchWrite();
  EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE), flushes) << "without the tweak nothing happens";
}

TEST_F(TweakTest, AMissingKeyIsLeftAlone) {
  // Device() is not called, so neither key exists although both tweaks are wanted. This differs
  // from a key that is there without its value, where the value is made for the run.
  WinceDeviceStateGet()->deviceClass = kDeviceClassPocketPc;
  WinceDisplayStateGet()->toshibaTweak = 1;
  RegistryTweaksApply();
  RegistryRotationSwitchWrite();
  RegistryTweaksRestore();
  EXPECT_EQ(WinceCallsOf("RegistrySetDWORD") + WinceCallsOf("RegistrySetString"), 0) << "no keys";
  EXPECT_EQ(WinceCallsOf("RegDeleteValueW"), 0);
}

// What the device has under each value decides what the run saves and gives back: a value it
// does not have is made for the run and deleted afterwards; a text longer than the clock's
// three characters is kept whole; a value of another type is left alone.
TEST_F(TweakTest, WhatTheDeviceHadIsWhatItGetsBack) {
  // What is stored under a value's name before the run: nothing, a number or a text.
  enum Kind { kMissing, kDword, kText };
  struct Row {
    const char* name;
    Kind rotationKind;
    DWORD rotation;
    Kind clockKind;
    // Null in a text row stands for the 255-character text built below; in the other rows the text
    // is not used.
    const char16_t* clock;
    bool rotationTweaked, clockTweaked;
  } const rows[] = {
      {"both missing", kMissing, 0, kMissing, nullptr, true, true},
      {"a clock text of four characters", kDword, 0, kText, u"abcd", true, true},
      {"a clock text of 255 characters", kDword, 3, kText, nullptr, true, true},
      {"of the other type", kText, 0, kDword, nullptr, false, false},
  };
  const std::u16string longest(255, u'c');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WinceReset();
    *WinceTweakStateGet() = WinceTweakState{};
    WinceDeviceStateGet()->deviceClass = kDeviceClassPocketPc;
    WinceDisplayStateGet()->toshibaTweak = 1;
    // The keys are made even for the missing values, since a tweak makes a value but never a key.
    WinceRegistryAddKey(HKEY_LOCAL_MACHINE, kToshiba);
    WinceRegistryAddKey(HKEY_CURRENT_USER, kTaskbar);
    const std::u16string clock = row.clock ? row.clock : longest;
    if (row.rotationKind == kDword) WinceRegistrySetDword(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", row.rotation);
    if (row.rotationKind == kText) WinceRegistrySetString(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", u"on");
    if (row.clockKind == kText) WinceRegistrySetString(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", clock.c_str());
    if (row.clockKind == kDword) WinceRegistrySetDword(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", 7);
    // The second round starts from what the first restore left behind, so a saved value that was
    // not cleared or not given back exactly shows up there.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      RegistryTweaksApply();
      // The grace's write comes after the exchange and must not replace what the exchange saved.
      RegistryRotationSwitchWrite();
      DWORD v = 0;
      WCHAR text[300] = {};
      bool rotationIsDword = WinceRegistryGetDword(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", &v);
      // Holds in both directions: an untweaked row must not read as the number 1, and in the last
      // row the value is still a text, so the numeric read fails.
      EXPECT_EQ(rotationIsDword && v == 1, row.rotationTweaked);
      bool clockIsText = WinceRegistryGetString(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", text, 300);
      EXPECT_EQ(clockIsText && std::u16string(text) == u"1", row.clockTweaked);
      RegistryTweaksRestore();
      // Clears what the reads above left, so that a stale 1 cannot pass for the restored value.
      v = 0xDEAD;
      text[0] = 0;
      switch (row.rotationKind) {
        case kMissing:
          // A numeric read also fails on a text, so only both reads failing together proves that
          // the value is gone.
          EXPECT_FALSE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", &v)) << "deleted again";
          EXPECT_FALSE(WinceRegistryGetString(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", text, 300));
          break;
        case kDword:
          EXPECT_TRUE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", &v));
          EXPECT_EQ(v, row.rotation);
          break;
        case kText:
          EXPECT_TRUE(WinceRegistryGetString(HKEY_LOCAL_MACHINE, kToshiba, u"NoRotation", text, 300));
          EXPECT_EQ(std::u16string(text), u"on");
          break;
      }
      text[0] = 0;
      switch (row.clockKind) {
        case kMissing:
          EXPECT_FALSE(WinceRegistryGetString(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", text, 300)) << "deleted again";
          EXPECT_FALSE(WinceRegistryGetDword(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", &v));
          break;
        case kText:
          EXPECT_TRUE(WinceRegistryGetString(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", text, 300));
          EXPECT_EQ(std::u16string(text), clock);
          break;
        case kDword:
          EXPECT_TRUE(WinceRegistryGetDword(HKEY_CURRENT_USER, kTaskbar, u"LimitedClock", &v));
          EXPECT_EQ(v, 7u);
          break;
      }
    }
  }
}

TEST_F(TweakTest, TheHelpersOverTheShellsValueFunctions) {
  WinceRegistrySetDword(HKEY_LOCAL_MACHINE, u"A\\B", u"D", 9);
  WinceRegistrySetString(HKEY_CURRENT_USER, u"A", u"S", u"text");
  uint32_t d = 0;
  // Stored as "A\\B" and "D", asked for in lower case: names match without regard to case.
  EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, "a\\b", "d", &d), 0);
  EXPECT_EQ(d, 9u);
  // The helpers return 0 for success and 1 for failure, here for a key that does not exist.
  EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, "A\\C", "D", &d), 1);
  WCHAR text[8];
  EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, "A", "S", text, 8), 0);
  EXPECT_EQ(std::u16string(text), u"text");
  // "text" needs five characters with its terminator, so a buffer of four is refused instead of
  // being given a cut-off text.
  EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, "A", "S", text, 4), 1) << "too long for the buffer";
  RegistryWriteDword(HKEY_LOCAL_MACHINE, "A\\B", "E", 4);
  RegistryWriteValue(HKEY_CURRENT_USER, "A", "T", 1, u"x");
  RegistryWriteDword(HKEY_LOCAL_MACHINE, "Nowhere", "E", 4);
  DWORD e = 0;
  EXPECT_TRUE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, u"A\\B", u"E", &e));
  EXPECT_EQ(e, 4u);
  EXPECT_FALSE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, u"Nowhere", u"E", &e)) << "no key is made";
  uint32_t old = 0, fresh = 1;
  // The previous number, 9, comes back through the old-value pointer.
  EXPECT_EQ(RegistryExchangeValue(HKEY_LOCAL_MACHINE, "A\\B", "D", 0, &old, &fresh), 0);
  EXPECT_EQ(old, 9u);
  std::string longName(300, 'k');
  EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, longName.c_str(), "D", &d), 1) << "a name past 255 characters";
  auto opens = CallsNamed({"RegOpenKeyExW"});
  ASSERT_FALSE(opens.empty());
  // The oldest logged open belongs to the first read above; 0x80000002 is HKEY_LOCAL_MACHINE.
  EXPECT_EQ(opens[0].args, (std::vector<uint32_t>{0x80000002u, 0, 0})) << "no options, no access mask";
}

TEST_F(TweakTest, TheWindowsMovesExchangeAndRestore) {
  Device(0, u"0");
  ASSERT_EQ(CreateMainWindow(), 0);
  // Set by hand so that the following call is a real move from the background to the front, the
  // move that exchanges the values.
  WinceEntryStateGet()->activity = kActivityBackground;
  ActivityForeground();
  EXPECT_EQ(NoRotation(), 1u) << "back in front";
  EXPECT_EQ(Clock(), u"1");
  ActivityBackground();
  EXPECT_EQ(NoRotation(), 0u) << "gone behind";
  EXPECT_EQ(Clock(), u"0");
  WinceEntryStateGet()->activity = kActivityBackground;
  ActivityForeground();
  ASSERT_NE(HostTraitsGet()->releaseDisplay, nullptr) << "loader_wince gives the display back";
  // Called with the window still in front: the values must come back even when no move to the
  // background comes first.
  HostTraitsGet()->releaseDisplay();
  EXPECT_EQ(NoRotation(), 0u) << "the device core stopped";
  EXPECT_EQ(Clock(), u"0");
  DestroyMainWindow();
}

}  // namespace
