// The keyboard and input-method host, the vibration host and the pointer host of
// loader_wince, over the running modules and the layer's device: the key tables and kinds,
// held and delayed keys, soft keys and the input method; the motor's choice, gate and
// timing; the pointer's properties and gate. The Timer module's clock follows the layer's
// held clock, the device class the device's platform type; each key event is seen as the
// application's handler receives it.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "host/host_keyboard.h"
#include "host/host_pointer.h"
#include "host/host_vibra.h"
#include "host/host_upcalls.h"
#include "host/host_poll.h"
#include "host_fixture.h"
#include "input/input_modules.h"
#include "input_host_fixture.h"
#include "key_ids.h"
#include "module_table.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "input/wince_keyboard.h"
#include "input/wince_pointer.h"
#include "input/wince_vibra.h"

using namespace wce;

namespace {

// ---- Tables ----

TEST(KeyboardTables, KindFromTypeCodesKeyboardAndClass) {
  struct Row {
    const char* type;
    int broken;
    int hasKeyboard;  // -1 missing
    int deviceClass;
    int kind;
  };
  // A type that is given decides before the registry value and the device class do. PhoneNumpad
  // and FullAlphaNumeric hold even with a broken-code table, while Slider and ButtonsOnly give way
  // to the overlap kind when one is set. Names match by case: "slider" is no known type and falls
  // to the phone number pad, even on a Pocket PC. With no type and no table, a value of 1 gives
  // the full keyboard, and 0 or a missing value leaves the choice to the class.
  const Row rows[] = {
      {nullptr, 0, -1, kClassPocketPc, kKeyboardFullAlphaNumeric},
      {nullptr, 0, 0, kClassPocketPc, kKeyboardButtonsOnly},
      {nullptr, 0, 0, kClassSmartPhone, kKeyboardPhoneNumpad},
      {nullptr, 0, -1, kClassSmartPhone, kKeyboardPhoneNumpad},
      {nullptr, 0, 1, kClassSmartPhone, kKeyboardFullAlphaNumeric},
      {nullptr, 2, -1, kClassPocketPc, kKeyboardOverlapAlphaNumeric},
      {"Slider", 1, -1, kClassPocketPc, kKeyboardOverlapAlphaNumeric},
      {"Slider", 0, -1, kClassPocketPc, kKeyboardSliderClosed},
      {"slider", 0, -1, kClassPocketPc, kKeyboardPhoneNumpad},
      {"PhoneNumpad", 3, -1, kClassPocketPc, kKeyboardPhoneNumpad},
      {"FullAlphaNumeric", 3, -1, kClassPocketPc, kKeyboardFullAlphaNumeric},
      {"OverlapAlphaNumeric", 0, -1, kClassPocketPc, kKeyboardOverlapAlphaNumeric},
      {"ButtonsOnly", 0, -1, kClassSmartPhone, kKeyboardButtonsOnly},
      {"ButtonsOnly", 1, -1, kClassSmartPhone, kKeyboardOverlapAlphaNumeric},
  };
  for (const Row& r : rows) {
    // For a missing value the cast of -1 gives 0xFFFFFFFF, but that number goes nowhere: the call
    // below passes nullptr instead, which is how the decision tells "no value" from a stored 0.
    uint32_t value = static_cast<uint32_t>(r.hasKeyboard);
    EXPECT_EQ(KeyboardKindDecide(r.type, r.broken, r.hasKeyboard < 0 ? nullptr : &value, r.deviceClass), r.kind)
        << (r.type ? r.type : "(absent)") << " " << r.broken << " " << r.hasKeyboard << " " << r.deviceClass;
  }
}

// The round trip is checked from KeyId to virtual key and back, not the other way, because several
// virtual keys may share one KeyId. The second table covers such extra codes, which the first loop
// can't reach.
TEST(KeyboardTables, VirtualKeysAndKeyIdsRoundTrip) {
  int mapped = 0;
  for (int key = 0; key <= kKeyAbsLast; ++key) {
    int vk = VirtualKeyOfKeyId(key);
    if (vk == 0) continue;
    ++mapped;
    EXPECT_EQ(KeyIdOfVirtualKey(vk), key) << key;
  }
  // The count guards the loop above, which skips a key without a virtual key: an entry lost from
  // the table would otherwise go unnoticed. 29 + 10 + 26 + 10 + 6 = 81, so adding a mapped key
  // means changing this number too.
  EXPECT_EQ(mapped, 81) << "29 named keys, 10 digits, 26 letters, 10 number-pad digits, 6 buttons";
  struct Row {
    int vk, key;
  };
  // 0xF7 is the device's own Enter.
  for (Row r : {Row{0xF7, kKeyEnter}, Row{VK_TACTION, kKeyOk}, Row{VK_TBACK, kKeyClr}, Row{VK_TPOUND, kKeyHash},
                Row{VK_TSTAR, kKeyStar}, Row{VK_TSOFT1, kKeyLsk}, Row{VK_TSOFT2, kKeyRsk}, Row{VK_APP1, kKeyButton1},
                Row{VK_APP6, kKeyButton1 + 5}, Row{VK_SUBTRACT, kKeyNumPadMinus}, Row{VK_APP6 + 1, 0},
                Row{VK_OEM_2, 0}, Row{VK_CONVERT, 0}, Row{VK_MULTIPLY, 0}}) {
    EXPECT_EQ(KeyIdOfVirtualKey(r.vk), r.key) << std::hex << r.vk;
  }
  // Keys that exist as KeyIds but that no virtual key produces, with kKeyButton1 + 6 as the first
  // button past the six that are mapped. They must answer 0, the value that callers take as "no
  // key".
  for (int key : {0, int{kKeyEsc}, int{kKeyF1}, int{kKeyF12}, int{kKeyNumPadEnter}, kKeyButton1 + 6, 7, int{kKeyAbsGameA}})
    EXPECT_EQ(VirtualKeyOfKeyId(key), 0) << key;
}

TEST(KeyboardTables, HostKeyNames) {
  struct Row {
    int key;
    const char* name;
  };
  // Index 0 has a name of its own, "###". Gaps inside the table (7, 99) and indexes outside it
  // (-1, 210) give one space rather than a null pointer, so a caller can copy the result without a
  // check.
  for (Row r : {Row{0, "###"}, Row{7, " "}, Row{49, "F1"}, Row{58, "F10"}, Row{70, "NPMinus"}, Row{71, "NPCR"},
                Row{88, "HmPg"}, Row{96, "BT8"}, Row{97, "F11"}, Row{98, "F12"}, Row{99, " "}, Row{210, " "},
                Row{-1, " "}, Row{23, "A"}, Row{22, "9"}}) {
    EXPECT_STREQ(KeyNameWinCe(r.key), r.name) << r.key;
  }
}

TEST(KeyboardTables, BrokenScanCodeTables) {
  // A code that its table doesn't list passes through unchanged, as 'Q' does in table 1 and 'W' in
  // table 2. Table numbers 0 and 5 lie outside the four tables and change nothing. The same letter
  // can differ between tables: 'W' is '1' in table 1 but stays 'W' in the others tried here.
  struct Row {
    int table, in, out;
  };
  // 0xFD is the device's Sym key, 0xE9 a code of the fourth table's keyboards.
  for (Row r : {Row{1, 'W', '1'}, Row{1, VK_OEM_2, '0'}, Row{1, 'A', VK_TSTAR}, Row{1, 'G', VK_TPOUND}, Row{1, 'Q', 'Q'},
                Row{2, 'E', '1'}, Row{2, 'V', '9'}, Row{2, 'B', VK_TPOUND}, Row{2, 'W', 'W'},
                Row{3, 'Q', '1'}, Row{3, VK_TAB, '0'}, Row{3, 0xFD, VK_TPOUND}, Row{3, 'G', 'G'},
                Row{4, 0xE9, VK_TPOUND}, Row{4, 'W', 'W'}, Row{0, 'W', 'W'}, Row{5, 'W', 'W'}}) {
    EXPECT_EQ(BrokenScanCodeMap(r.table, r.in), r.out) << r.table << " " << r.in;
  }
}

TEST(KeyboardTables, KeysPresentAndDefaultsPerKind) {
  const int digit1 = kKeyDigit0 + 1;
  struct Row {
    int kind;
    int gameKeys[4];
    int present[3], absent[3];
  };
  // The first column is the numeric kind that the functions take. Kinds 3 and 5 share the game
  // keys A, S, D and F, written as offsets from the letter A (0, 18, 3, 5). The last two columns
  // are samples on either side of each kind's limits, not full lists.
  const Row rows[] = {
      {0, {digit1, digit1 + 1, digit1 + 2, kKeyDigit0}, {kKeyDigit0, kKeyHash, kKeyStar}, {kKeyLetterA, kKeyButton1, kKeySpace}},
      {1, {digit1, digit1 + 1, digit1 + 2, kKeyDigit0}, {kKeyLetterA, kKeyControl, kKeyF12}, {0, 211, kKeyAbsLast + 1}},
      {2, {kKeyButton1 + 4, kKeyButton1 + 1, kKeyButton1 + 2, kKeyButton1 + 5}, {kKeyButton1, kKeyButton1 + 5, kKeyOk},
       {kKeyButton1 + 6, kKeyDigit0, kKeyLetterA}},
      {3, {kKeyLetterA, kKeyLetterA + 18, kKeyLetterA + 3, kKeyLetterA + 5}, {kKeyLetterA, kKeyDigit0, kKeySpace},
       {kKeyControl, kKeyF1, kKeyNumPad0}},
      {4, {kKeyLsk, kKeyRsk, kKeyButton1, kKeyButton1 + 1}, {kKeyButton1, kKeyLeft, kKeyAbsGameA}, {kKeyDigit0, kKeyLetterA, kKeyF11}},
      {5, {kKeyLetterA, kKeyLetterA + 18, kKeyLetterA + 3, kKeyLetterA + 5}, {kKeyLetterA, kKeyShift, kKeyEsc},
       {kKeyNumPadEnter, kKeyF12, kKeyF10}},
  };
  for (const Row& r : rows) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(KeyboardDefaultAbsKey(r.kind, kKeyAbsGameA + i), r.gameKeys[i]) << r.kind;
    // The directions, Ok and the soft keys have the same default on all six kinds, so the game
    // keys above are what varies. The order here must follow the abstract keys from kKeyAbsUp on,
    // since the loop pairs them by index.
    const int fixed[] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyOk, kKeyLsk, kKeyRsk};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(KeyboardDefaultAbsKey(r.kind, kKeyAbsUp + i), fixed[i]) << r.kind;
    for (int key : r.present) EXPECT_TRUE(KeyboardTypeHasKey(r.kind, key)) << r.kind << " " << key;
    for (int key : r.absent) EXPECT_FALSE(KeyboardTypeHasKey(r.kind, key)) << r.kind << " " << key;
    // Whatever the kind, the navigation keys, the soft keys and Ok count as present, and so do the
    // abstract keys, which stand for some real key.
    for (int key : {kKeyLeft, kKeyUp, kKeyRight, kKeyDown, kKeyRsk, kKeyLsk, kKeyOk, kKeyAbsGameA, kKeyAbsBsk})
      EXPECT_TRUE(KeyboardTypeHasKey(r.kind, key)) << r.kind << " " << key;
  }
  // An unknown kind, or a key that isn't an abstract one with a default, gives 0 instead of
  // reading past the table.
  EXPECT_EQ(KeyboardDefaultAbsKey(6, kKeyAbsGameA), 0);
  EXPECT_EQ(KeyboardDefaultAbsKey(0, 199), 0);
  EXPECT_EQ(KeyboardDefaultAbsKey(0, 211), 0);
}

// ---- The keyboard host over the running Keyboard module ----

class KeyboardHostTest : public InputHostTest {};

TEST_F(KeyboardHostTest, PropertiesPerKind) {
  struct Row {
    const char* type;
    int keypad, alpha;
  };
  for (Row r : {Row{"PhoneNumpad", 1, 0}, Row{"OverlapAlphaNumeric", 1, 1}, Row{"ButtonsOnly", 0, 0},
                Row{"FullAlphaNumeric", 1, 1}, Row{"Slider", 1, 0}}) {
    // The type is a setting read when the module starts, so each row needs a start of its own and
    // the stop at the end of the loop.
    StartKeyboard({{"KeyboardType", r.type}});
    EXPECT_EQ(HostKeyboardGetInt(0), r.keypad) << r.type;
    EXPECT_EQ(HostKeyboardGetInt(1), r.alpha) << r.type;
    EXPECT_EQ(HostKeyboardGetInt(2), 1);
    EXPECT_EQ(HostKeyboardGetInt(3), 0);
    // Reading the errors also empties the record. Whatever the start left is dropped here, so the
    // comparison below sees just the error of the refused property 5.
    ErrorsTaken();
    EXPECT_EQ(HostKeyboardGetInt(5), -1);
    EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrKeyboard, 1, 1}}));
    StopKeyboard();
  }
}

TEST_F(KeyboardHostTest, TheKindAtTheStartReadsHasKeyboard) {
  struct Row {
    int hasKeyboard;  // -1: no value
    int deviceClass;
    int kind;
  };
  // The row without a value has to come first. Nothing in the loop deletes HasKeyboard, and the
  // end of each pass writes 0 to it, so a later "no value" row would in fact read 0 and get
  // another kind.
  for (Row r : {Row{-1, kClassPocketPc, kKeyboardFullAlphaNumeric}, Row{0, kClassPocketPc, kKeyboardButtonsOnly},
                Row{0, kClassSmartPhone, kKeyboardPhoneNumpad}, Row{1, kClassSmartPhone, kKeyboardFullAlphaNumeric}}) {
    WinceRegistryAddKey(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Shell");
    if (r.hasKeyboard >= 0) {
      WinceRegistrySetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Shell", u"HasKeyboard",
                            static_cast<DWORD>(r.hasKeyboard));
    }
    SetDeviceClass(r.deviceClass);
    StartKeyboard();
    EXPECT_EQ(KeyboardKind(), r.kind) << r.hasKeyboard << " " << r.deviceClass;
    StopKeyboard();
    WinceRegistrySetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Shell", u"HasKeyboard", 0);
  }
  // A broken-code table or a type given: the registry is not asked.
  WinceRegistrySetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Shell", u"HasKeyboard", 1);
  // The value 1 now in the registry would give the full keyboard if it were asked. The two results
  // below differ from that, which shows that the setting alone decided.
  StartKeyboard({{"BrokenNumberScanCodes", "2"}});
  EXPECT_EQ(KeyboardKind(), kKeyboardOverlapAlphaNumeric);
  StopKeyboard();
  StartKeyboard({{"KeyboardType", "ButtonsOnly"}});
  EXPECT_EQ(KeyboardKind(), kKeyboardButtonsOnly);
}

TEST_F(KeyboardHostTest, RepeatsAreIgnoredAndASwallowedDownStillGivesAPress) {
  StartKeyboard();
  EXPECT_EQ(KeyMessageHandle('A', 1, 1), 1);
  EXPECT_EQ(KeyMessageHandle('A', 1, 1), 0) << "a repeat";
  EXPECT_EQ(KeyMessageHandle('A', 0, 1), 1);
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA, 1}, {kKeyLetterA, 0}}));
  // The system kept the key-down of B for itself.
  EXPECT_EQ(KeyMessageHandle('B', 0, 1), 1);
  // A release with no press before it makes the host supply the missing press, so the application
  // sees a whole keystroke instead of nothing.
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA + 1, 1}, {kKeyLetterA + 1, 0}}));
  // ... but not once the application's frame shows the key's own press or release.
  EXPECT_EQ(KeyMessageHandle('C', 1, 0), 1);
  n7qKeyboardUpdate();
  // Takes the press of C out of the record, so that the empty check below speaks for the late
  // release alone.
  Keys();
  EXPECT_EQ(KeyMessageHandle('C', 0, 1), 0);
  EXPECT_TRUE(Keys().empty());
  // Keys without a KeyId, swallowed keys.
  EXPECT_EQ(KeyMessageHandle(VK_CONVERT, 1, 1), 0);
  // These two answer 1 although no event follows: the message counts as handled. VK_CONVERT above
  // answers 0 because it has no KeyId at all.
  EXPECT_EQ(KeyMessageHandle(VK_DPAD, 1, 1), 1);
  EXPECT_EQ(KeyMessageHandle(VK_ACTION, 0, 1), 1);
  EXPECT_TRUE(Keys().empty());
}

TEST_F(KeyboardHostTest, BrokenScanCodesAndSwallowedCodesAfterTheRemap) {
  StartKeyboard({{"BrokenNumberScanCodes", "1"}});
  EXPECT_EQ(KeyboardKind(), kKeyboardOverlapAlphaNumeric);
  // The remap comes before the KeyId lookup: table 1 turns 'W' into '1', which arrives as digit 1,
  // and 'G' into VK_TPOUND, which arrives as the hash key.
  EXPECT_EQ(KeyMessageHandle('W', 1, 0), 1);
  EXPECT_EQ(KeyMessageHandle('G', 1, 0), 1);
  EXPECT_EQ(Keys(), (Events{{kKeyDigit0 + 1, 1}, {kKeyHash, 1}}));
}

TEST_F(KeyboardHostTest, ThePollReleasesHeldKeysAndGuardsTheLateRelease) {
  StartKeyboard();
  // The high bit says that the key is physically down. It has to be set before the poll, which
  // asks the system about held keys and would otherwise release A at once.
  SetAsyncKeyState('A', static_cast<SHORT>(0x8000));
  ASSERT_EQ(KeyMessageHandle('A', 1, 1), 1);
  HostKeyboardPoll();
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA, 1}})) << "still down";
  SetAsyncKeyState('A', 0);
  HostKeyboardPoll();
  // The poll itself sends the release once the system no longer shows the key as down, so a key
  // whose WM_KEYUP got lost doesn't stay pressed.
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA, 0}}));
  // The release message that the system sends late: nothing more, for two polls.
  EXPECT_EQ(KeyMessageHandle('A', 0, 1), 1);
  HostKeyboardPoll();
  EXPECT_EQ(KeyMessageHandle('A', 0, 1), 1);
  EXPECT_TRUE(Keys().empty());
  // The second poll since the release ends the guard. From here on, a key-up without a key-down is
  // again read as one whose press was swallowed, so the next call gives a press and a release.
  HostKeyboardPoll();
  EXPECT_EQ(KeyMessageHandle('A', 0, 1), 1);
  EXPECT_EQ(Keys(), (Events{{kKeyLetterA, 1}, {kKeyLetterA, 0}})) << "the guard is over";
  // A held key that is already up is left in the list, and the poll sends nothing for it.
  ASSERT_EQ(KeyMessageHandle('B', 1, 1), 1);
  // Releases B in the module directly, past the host's list of held keys, so the two now disagree:
  // the list still holds B while the module has it up.
  KeyEvent(kKeyLetterA + 1, 0);
  Keys();
  HostKeyboardPoll();
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(KeyMessageHandle('B', 0, 1), 1) << "still held";
  EXPECT_TRUE(Keys().empty()) << "the module has it up already";
  EXPECT_EQ(KeyStateByte(kKeyLetterA + 1), 6) << "pressed and released once, no second press";
}

TEST_F(KeyboardHostTest, SoftKeysMappedToApplicationButtons) {
  // The setting counts application buttons from 1, so 3 means VK_APP3. That button then stops
  // being button 3 and becomes the left soft key, while its neighbour VK_APP2 keeps its own KeyId.
  StartKeyboard({{"WinMobMapLSKToApp", "3"}});
  EXPECT_EQ(KeyIdOfVirtualKey(VK_APP3), kKeyLsk) << "wins over BT3";
  EXPECT_EQ(KeyIdOfVirtualKey(VK_TSOFT1), kKeyLsk);
  EXPECT_EQ(KeyIdOfVirtualKey(VK_APP2), kKeyButton1 + 1);
  EXPECT_EQ(KeyIdOfVirtualKey(VK_OEM_2), 0) << "no button -1";
  int from = WinceCallCount();
  // The state is 1, without the high bit, and the poll below still reports a press: for a soft key
  // a state that isn't zero counts as down. Setting it back to 0 gives the release.
  SetAsyncKeyState(VK_APP3, 1);
  HostKeyboardPoll();
  EXPECT_EQ(Keys(), (Events{{kKeyLsk, 1}}));
  SetAsyncKeyState(VK_APP3, 0);
  HostKeyboardPoll();
  EXPECT_EQ(Keys(), (Events{{kKeyLsk, 0}}));
  std::vector<uint32_t> asked;
  for (int i = from; i < WinceCallCount(); ++i)
    if (strcmp(WinceCallAt(i).name, "GetAsyncKeyState") == 0 && WinceCallAt(i).args[0] >= VK_TSOFT1) asked.push_back(WinceCallAt(i).args[0]);
  ASSERT_GE(asked.size(), 4u);
  // Two polls ask for two soft keys each, hence at least four queries. The left one is asked as
  // the button it is mapped to, in place of VK_TSOFT1; the right one has no mapping here and is
  // asked as VK_TSOFT2.
  EXPECT_EQ(asked[0], uint32_t{VK_APP3});
  EXPECT_EQ(asked[1], uint32_t{VK_TSOFT2});
  // Through the window: the button arrives as the soft key.
  Send(WM_KEYDOWN, VK_APP3);
  EXPECT_EQ(Keys(), (Events{{kKeyLsk, 1}}));
  // Polling off: no key is asked.
  KeyPollingOff();
  int asks = WinceCallsOf("GetAsyncKeyState");
  HostKeyboardPoll();
  EXPECT_EQ(WinceCallsOf("GetAsyncKeyState"), asks);
}

// The held-back arrows go out with the keyboard's poll, by the Timer module's clock.
TEST_F(KeyboardHostTest, ArrowsWaitForAVolumeKeyThroughTheWindow) {
  StartKeyboard({{"WinMobVolKeyIgnoreForUpDown", "100"}});
  ClockTo(5000);
  Send(WM_KEYDOWN, VK_UP);
  Send(WM_KEYUP, VK_UP);
  EXPECT_TRUE(Keys().empty());
  ClockTo(5100);
  HostKeyboardPoll();
  EXPECT_TRUE(Keys().empty()) << "due at 5100, delivered strictly after";
  ClockTo(5101);
  HostPollEvents(At(5101));
  EXPECT_TRUE(Keys().empty()) << "the host's own step work after the module polls delivers nothing";
  HostKeyboardPoll();
  EXPECT_EQ(Keys(), (Events{{kKeyUp, 1}, {kKeyUp, 0}}));
  // A volume-up release within the window drops the held-back Up; Down goes with volume down.
  ClockTo(6000);
  Send(WM_KEYDOWN, VK_UP);
  Send(WM_KEYDOWN, VK_DOWN);
  Send(WM_KEYUP, VK_TVOLUMEUP);
  // Drops any events that the volume key itself gave, so that the next check sees the arrows
  // alone. The volume-up release has removed Up from what waits, and Down, also held since 6000,
  // is delivered at 6200.
  Keys();
  ClockTo(6200);
  HostKeyboardPoll();
  EXPECT_EQ(Keys(), (Events{{kKeyDown, 1}}));
  // Down is already pressed in the module from the delivery above. The volume-down release takes
  // back this second key-down and not the earlier press, which is why a single release of Down is
  // still to come at the end.
  Send(WM_KEYDOWN, VK_DOWN);
  Send(WM_KEYUP, VK_TVOLUMEDOWN);
  Keys();
  ClockTo(7000);
  HostKeyboardPoll();
  EXPECT_TRUE(Keys().empty());
  // Polling off (the window in the background) still lets what is due go.
  Send(WM_KEYUP, VK_DOWN);
  KeyPollingOff();
  ClockTo(8000);
  HostKeyboardPoll();
  EXPECT_EQ(Keys(), (Events{{kKeyDown, 0}}));
}

// A key held through the whole delay repeats many times: none of its events goes early, and a
// volume key still takes them all, its release with them.
TEST_F(KeyboardHostTest, AnArrowThatRepeatsThroughTheDelayKeepsEveryEventInOrder) {
  struct Row {
    int arrow, key;
    int volume;  // 0: none
  };
  // Kept outside the loop so that the clock moves forward from row to row: the rows start at 1000,
  // 2000 and 3000, well past the 100 delay of the row before.
  int64_t start = 0;
  for (Row r : {Row{VK_UP, kKeyUp, VK_TVOLUMEUP}, Row{VK_DOWN, kKeyDown, VK_TVOLUMEDOWN}, Row{VK_UP, kKeyUp, 0}}) {
    SCOPED_TRACE(testing::Message() << "arrow " << r.arrow << " volume " << r.volume);
    StartKeyboard({{"WinMobVolKeyIgnoreForUpDown", "100"}});
    start += 1000;
    ClockTo(start);
    // With the release that follows, 71 events of one arrow wait at the same time. All of them
    // must be held: one sent early because there was no room would reach the application ahead of
    // its time and out of order.
    for (int i = 0; i < 70; ++i) Send(WM_KEYDOWN, static_cast<WPARAM>(r.arrow));
    Send(WM_KEYUP, static_cast<WPARAM>(r.arrow));
    if (r.volume) Send(WM_KEYUP, static_cast<WPARAM>(r.volume));
    Events early = Keys();
    // The volume key may give events of its own, so the record need not be empty. What matters is
    // that none of them belongs to the arrow.
    for (const auto& e : early) EXPECT_NE(e.first, r.key) << "delivered before its time";
    ClockTo(start + 100);
    HostKeyboardPoll();
    EXPECT_TRUE(Keys().empty()) << "nothing is due yet";
    ClockTo(start + 101);
    HostKeyboardPoll();
    // The module makes one press of the repeats; a release that overtook one would leave the
    // key down.
    Events expected;
    if (!r.volume) expected = {{r.key, 1}, {r.key, 0}};
    EXPECT_EQ(Keys(), expected);
    // The state that the application reads changes with the update, so without this call the line
    // below would not show the press and release just delivered.
    n7qKeyboardUpdate();
    EXPECT_EQ(n7qKeyboardGetState(r.key), r.volume ? 0 : 6) << "never stuck down";
    StopKeyboard();
  }
}

TEST_F(KeyboardHostTest, ASliderFollowsTheScreen) {
  // The screen is set before the start because the slider's position is read from its shape: wider
  // than high (320 by 240) is open, higher than wide (240 by 320) is closed.
  WinceSetScreen(320, 240);
  int from = WinceCallCount();
  StartKeyboard({{"KeyboardType", "Slider"}, {"WinMobET9", "1"}});
  EXPECT_EQ(KeyboardKind(), kKeyboardSliderOpen);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(HostKeyboardDefaultAbsKey(kKeyAbsGameA + i), KeyboardDefaultAbsKey(3, kKeyAbsGameA + i));
  int escapes = 0;
  // Only the calls made since the mark and with 0x800 as third argument are counted. Two are
  // expected, so a start that finds the slider open runs the opening step twice.
  for (int i = from; i < WinceCallCount(); ++i)
    if (strcmp(WinceCallAt(i).name, "ImmEscape") == 0 && WinceCallAt(i).args[2] == 0x800) ++escapes;
  EXPECT_EQ(escapes, 2) << "opened at the start, and again for the open slider";
  EXPECT_TRUE(WinceImeOpen());
  WinceSetScreen(240, 320);
  // The change of screen does nothing by itself. The kind and the input method follow when the
  // update runs, and closing the slider closes the input method too.
  KeyboardSliderUpdate();
  EXPECT_EQ(KeyboardKind(), kKeyboardSliderClosed);
  EXPECT_FALSE(WinceImeOpen());
  // Other kinds never change.
  StopKeyboard();
  StartKeyboard({{"KeyboardType", "ButtonsOnly"}});
  WinceSetScreen(320, 240);
  KeyboardSliderUpdate();
  EXPECT_EQ(KeyboardKind(), kKeyboardButtonsOnly);
}

TEST_F(KeyboardHostTest, CharacterInputOpensTheInputMethodOnlyWithT9) {
  StartKeyboard({{"WinMobET9", "1"}});
  int from = WinceCallCount();
  // Property 4 is the character input. With T9 on, setting it opens the input method and clearing
  // it closes the input method again, as the call order checked below shows.
  EXPECT_EQ(n7qKeyboardSetInt(4, 1), 0);
  EXPECT_TRUE(WinceImeOpen());
  EXPECT_EQ(n7qKeyboardSetInt(4, 0), 0);
  EXPECT_FALSE(WinceImeOpen());
  std::vector<std::string> calls;
  for (int i = from; i < WinceCallCount(); ++i) {
    WinceCall c = WinceCallAt(i);
    if (strcmp(c.name, "ImmSetOpenStatus") == 0) calls.push_back("open " + std::to_string(c.args[1]));
    if (strcmp(c.name, "ImmNotifyIME") == 0) calls.push_back("notify " + std::to_string(c.args[1]) + " " + std::to_string(c.args[2]));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"open 1", "notify 21 4", "open 0"}));
  StopKeyboard();
  // The same two calls without the T9 setting: they still succeed, but the input method's open
  // status is left alone.
  StartKeyboard();
  from = WinceCallCount();
  EXPECT_EQ(n7qKeyboardSetInt(4, 1), 0);
  EXPECT_EQ(n7qKeyboardSetInt(4, 0), 0);
  for (int i = from; i < WinceCallCount(); ++i) EXPECT_STRNE(WinceCallAt(i).name, "ImmSetOpenStatus");
  ErrorsTaken();
  EXPECT_EQ(HostKeyboardSetInt(3, 1), 1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrKeyboard, 1, 1}}));
}

// With T9 the input method stays open at the start only when character input is on then:
// the init asks before the module counts as started.
TEST_F(KeyboardHostTest, T9AtTheStartFollowsTheCharacterInputSetting) {
  struct Row {
    const char* charDisabledAtStart;
    bool open;
  };
  // The setting says "disabled", so its sense is turned round: "0" leaves character input on, with
  // property 4 at 1 and the input method open, and "1" gives 0 and closed.
  for (Row r : {Row{"0", true}, Row{"1", false}}) {
    StartKeyboard({{"WinMobET9", "1"}, {"KeyboardCharDisabledAtStart", r.charDisabledAtStart}});
    EXPECT_EQ(n7qKeyboardGetInt(4), r.open ? 1 : 0) << r.charDisabledAtStart;
    EXPECT_EQ(WinceImeOpen(), r.open) << r.charDisabledAtStart;
    StopKeyboard();
  }
  // Outside the start, with the module off, the byte reads 0.
  EXPECT_EQ(KeyboardProperty(4), 0);
}

TEST_F(KeyboardHostTest, KeyNamesOfAbstractKeysAreTheirRealKeys) {
  StartKeyboard({{"AbsGameA", "Ok"}});
  char buffer[16];
  // The filler shows how far a name was written. Without a terminator "NPMinus" takes 7 bytes, so
  // the eighth must still be 'x' and the buffer can't be read as a C string.
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(n7qKeyboardGetDisplayName(buffer, kKeyAbsGameA, 1), 0);
  EXPECT_STREQ(buffer, "Ok");
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(HostKeyboardGetKeyName(buffer, kKeyNumPadMinus, 0), 0);
  EXPECT_EQ(std::string(buffer, 8), "NPMinusx") << "no terminator asked";
  memset(buffer, 'x', sizeof buffer);
  // A key without a name isn't an error: the call succeeds and writes the single space from the
  // name table.
  EXPECT_EQ(HostKeyboardGetKeyName(buffer, 150, 1), 0);
  EXPECT_STREQ(buffer, " ");
}

TEST_F(KeyboardHostTest, TheModuleOffAndOutOfRangeKeys) {
  // Code 5 is what a call gives while the module is off, and code 1 is a refused argument. Each
  // call below must leave exactly one of them.
  const std::vector<HostRecord::Error> kNotStarted{{kErrKeyboard, 5, 1}}, kRefused{{kErrKeyboard, 1, 1}};
  ErrorsTaken();
  KeyPollingOn();
  EXPECT_EQ(ErrorsTaken(), kNotStarted);
  EXPECT_EQ(KeyStateByte(kKeyShift), 0);
  EXPECT_EQ(ErrorsTaken(), kNotStarted);
  StartKeyboard();
  ErrorsTaken();
  EXPECT_EQ(KeyStateByte(211), 0);
  EXPECT_EQ(ErrorsTaken(), kRefused);
  EXPECT_EQ(KeyStateByte(-1), 0);
  EXPECT_EQ(ErrorsTaken(), kRefused);
  KeyEvent(kKeyShift, 1);
  EXPECT_EQ(KeyStateByte(kKeyShift), 3) << "the live byte, before any update";
  // Terminate stops the polling and drops what waits.
  HostKeyboardTerminate();
  EXPECT_EQ(KeyPollingIsOn(), 0);
}

// ---- Vibration ----

class VibraHostTest : public InputHostTest {
 protected:
  // Counts the switchings recorded for one LED, on and off alike, including one that repeats the
  // state it already had. The index -1 stands for the shell's motor on a Smartphone.
  int Changes(int led) { return WinceSwitchChanges(led); }
};

TEST_F(VibraHostTest, TheMotorLedByClassCountAndSetting) {
  struct Row {
    int deviceClass, leds;
    const char* motorId;  // nullptr: no setting
    int ledIndex;
  };
  // A Pocket PC takes its last LED by default, so 3 LEDs give index 2. A setting from 0 to 2
  // replaces that, while 5 and -1 are out of range and fall back to 2. The other class takes LED
  // 0. With no LEDs the index is -1 and property 0 reports no vibration.
  const Row rows[] = {
      {kClassPocketPc, 3, nullptr, 2}, {kClassPocketPc, 3, "1", 1},  {kClassPocketPc, 3, "0", 0},
      {kClassPocketPc, 3, "2", 2},     {kClassPocketPc, 3, "5", 2},  {kClassPocketPc, 3, "-1", 2},
      {kClassPocketPc, 0, nullptr, -1}, {kClassOther, 2, nullptr, 0}, {kClassOther, 0, nullptr, -1},
  };
  for (const Row& r : rows) {
    WinceSetLedCount(r.leds);
    SetDeviceClass(r.deviceClass);
    if (r.motorId) ConfigSet("N7Q", "WinMobVibraMotorID", r.motorId, 1);
    StartModules(kModVibra);
    EXPECT_EQ(WinceVibraStateGet()->ledIndex, r.ledIndex) << r.deviceClass << " " << r.leds << " " << (r.motorId ? r.motorId : "-");
    EXPECT_EQ(n7qVibraGetInt(0), r.ledIndex >= 0 ? 1 : 0);
    ModuleStop(kModVibra);
    ConfigSet("N7Q", "WinMobVibraMotorID", "", 1);
  }
}

TEST_F(VibraHostTest, NoLedMeansEveryVibrationFails) {
  for (int deviceClass : {kClassPocketPc, kClassOther}) {
    SetDeviceClass(deviceClass);
    WinceSetLedCount(0);
    StartModules(kModVibra);
    ErrorsTaken();
    // An index of -1 has to stop the request before the device is called. The caller gets 1 and
    // the error 6, the same pair as when the device itself refuses.
    EXPECT_EQ(n7qVibraVibrate(100, 300), 1);
    EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrVibra, 6, 1}})) << deviceClass;
    EXPECT_EQ(WinceCallsOf("NLedSetDevice"), 0) << "no LED 0 driven";
    ModuleStop(kModVibra);
  }
}

// A vibration at the clock's 0 cannot be timed. The Timer module's clock stands at 0 only right
// after the process's first start of it: the gate runs alone in a process of its own
// (wince_host_vibra_gate_test), from that start.
TEST_F(VibraHostTest, TheGateOfARequest) {
  if (!getenv("N7Q_TEST_ALONE")) GTEST_SKIP() << "runs alone, as wince_host_vibra_gate_test";
  ASSERT_EQ(n7qTimerGetMs(), 0) << "the process's first start of the clock";
  WinceSetLedCount(3);
  StartModules(kModVibra);
  // Property 1 switches vibration on and off. While it is off a request ends with the error 1000
  // and never reaches the device. Any value but 0 turns it on and reads back as 1, as the 7 below
  // does.
  EXPECT_EQ(n7qVibraSetInt(1, 0), 0);
  const std::vector<HostRecord::Error> kBusy{{kErrVibra, 1000, 1}}, kFailed{{kErrVibra, 6, 1}};
  ErrorsTaken();
  EXPECT_EQ(n7qVibraVibrate(100, 300), 1);
  EXPECT_EQ(ErrorsTaken(), kBusy);
  EXPECT_EQ(n7qVibraSetInt(1, 7), 0);
  EXPECT_EQ(n7qVibraGetInt(1), 1);
  EXPECT_EQ(n7qVibraSetInt(2, 100), 0);
  EXPECT_EQ(n7qVibraGetInt(2), 100);
  EXPECT_TRUE(ErrorsTaken().empty());
  // Property 2 is now 100, so a request of 50 is turned away with the same error as when vibration
  // is off. A request of exactly 100 passes the gate further down.
  EXPECT_EQ(n7qVibraVibrate(50, 300), 1);
  EXPECT_EQ(ErrorsTaken(), kBusy);
  EXPECT_EQ(WinceCallsOf("NLedSetDevice"), 0);
  // The device refuses; the clock stands at 0.
  WinceFailCall("NLedSetDevice", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(n7qVibraVibrate(100, 300), 1);
  EXPECT_EQ(ErrorsTaken(), kFailed);
  // The device accepts this second call, but a start at clock 0 can't be told from "nothing
  // running", so the result is still a failure. The motor was switched on by then, and the poll
  // below has no start time from which to switch it off.
  EXPECT_EQ(n7qVibraVibrate(100, 300), 1);
  EXPECT_EQ(ErrorsTaken(), kFailed);
  ASSERT_EQ(Changes(2), 1);
  EXPECT_EQ(WinceSwitchChangeAt(2, 0).state, 1) << "the motor stays on";
  HostVibraPoll(At(100000));
  EXPECT_EQ(Changes(2), 1) << "nothing timed";
  ErrorsTaken();
  EXPECT_EQ(n7qVibraSetInt(0, 1), 1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrVibra, 1, 1}})) << "the host refuses property 0";
  EXPECT_EQ(n7qVibraGetInt(3), -1);
  EXPECT_EQ(ErrorTaken(kErrVibra), (HostRecord::Error{kErrVibra, 1, 1})) << "the module refuses property 3";
}

TEST_F(VibraHostTest, TheTimingOfAVibration) {
  WinceSetLedCount(3);
  StartModules(kModVibra);
  ClockTo(10000);
  ASSERT_EQ(n7qVibraVibrate(100, 300), 0);
  EXPECT_EQ(Changes(2), 1);
  // A vibration of 300 begun at 10000 ends at 10300. The poll at 10299 leaves the motor on, and
  // the one at 10300 switches it off: the end time itself counts as over.
  HostVibraPoll(At(10299));
  EXPECT_EQ(Changes(2), 1);
  HostVibraPoll(At(10300));
  ASSERT_EQ(Changes(2), 2);
  EXPECT_EQ(WinceSwitchChangeAt(2, 1).state, 0);
  // A new vibration restarts the timing.
  ClockTo(20000);
  ASSERT_EQ(n7qVibraVibrate(100, 300), 0);
  // The end moves from 20300 to 20500 because the second request replaces the start time. The
  // changes so far are on and off from the first vibration, then two ons, which makes 4; the off
  // at 20500 is the fifth.
  ClockTo(20200);
  ASSERT_EQ(n7qVibraVibrate(100, 300), 0);
  HostVibraPoll(At(20300));
  EXPECT_EQ(Changes(2), 4) << "two ons, no off yet";
  HostVibraPoll(At(20500));
  EXPECT_EQ(Changes(2), 5);
  // Stop, then the poll after the time: two offs.
  ClockTo(30000);
  ASSERT_EQ(n7qVibraVibrate(100, 300), 0);
  // The stop switches the motor off at once but leaves the timing running. On and off bring the
  // count to 7, and the poll at 30300, 300 after the start, switches off once more for 8. After
  // that the timing is cleared.
  EXPECT_EQ(n7qVibraStop(), 0);
  HostVibraPoll(At(30100));
  EXPECT_EQ(Changes(2), 7);
  HostVibraPoll(At(30300));
  ASSERT_EQ(Changes(2), 8);
  EXPECT_EQ(WinceSwitchChangeAt(2, 7).state, 0);
  HostVibraPoll(At(40000));
  EXPECT_EQ(Changes(2), 8) << "idle again";
  // The poll with the module off.
  ModuleStop(kModVibra);
  ErrorsTaken();
  HostVibraPoll(At(50000));
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrVibra, 5, 1}}));
}

TEST_F(VibraHostTest, ASmartPhoneUsesTheShellMotor) {
  SetDeviceClass(kClassSmartPhone);
  WinceSetLedCount(2);
  WinceSetVibrateCaps(0);
  StartModules(kModVibra);
  EXPECT_EQ(n7qVibraGetInt(0), 0) << "no capability";
  // No restart is needed: the capability is asked at each read of property 0, so the answer
  // changes with the device.
  WinceSetVibrateCaps(1);
  EXPECT_EQ(n7qVibraGetInt(0), 1);
  ClockTo(500);
  ASSERT_EQ(n7qVibraVibrate(100, 50), 0);
  HostVibraPoll(At(550));
  ASSERT_EQ(Changes(-1), 2);
  EXPECT_EQ(WinceSwitchChangeAt(-1, 0).state, 1);
  EXPECT_EQ(WinceSwitchChangeAt(-1, 1).state, 0);
  EXPECT_EQ(Changes(0) + Changes(1), 0) << "no LED";
  WinceFailCall("Vibrate", 1, ERROR_GEN_FAILURE);
  ErrorsTaken();
  EXPECT_EQ(n7qVibraVibrate(100, 50), 1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrVibra, 6, 1}}));
}

// ---- Pointer ----

class PointerHostTest : public InputHostTest {};

TEST_F(PointerHostTest, PropertiesByClass) {
  SetDeviceClass(kClassSmartPhone);
  EXPECT_EQ(HostPointerGetInt(0), 0);
  SetDeviceClass(kClassPocketPc);
  EXPECT_EQ(HostPointerGetInt(0), 1);
  // The class matters for property 0 alone in this test. Properties 1 to 4 read 0, 5 is the first
  // one refused, and setting is refused even for property 0.
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(HostPointerGetInt(p), 0);
  const std::vector<HostRecord::Error> kRefused{{kErrPointer, 1, 1}};
  ErrorsTaken();
  EXPECT_EQ(HostPointerGetInt(5), -1);
  EXPECT_EQ(ErrorsTaken(), kRefused);
  EXPECT_EQ(HostPointerSetInt(1, 0), 1);
  EXPECT_EQ(ErrorsTaken(), kRefused);
  EXPECT_EQ(HostPointerSetInt(0, 1), 1);
  EXPECT_EQ(ErrorsTaken(), kRefused);
}

TEST_F(PointerHostTest, TheGateKeepsMessagesFromThePointer) {
  StartModules(kModPointer);
  ASSERT_TRUE(ModuleIsStarted(kModPointer));
  EXPECT_EQ(PointerGateIsOn(), 1) << "on at the start";
  PointerGateOff();
  // The position is packed as the window message carries it, x in the low 16 bits and y in the
  // high 16: 10 | (20 << 16) is x 10, y 20. With the gate off neither the button nor the position
  // may change, so X stays 0 below.
  Send(WM_MOUSEMOVE, 0, 10 | (20 << 16));
  Send(WM_LBUTTONDOWN, 1, 10 | (20 << 16));
  Send(WM_LBUTTONUP, 0, 10 | (20 << 16));
  Send(WM_LBUTTONDBLCLK, 1, 10 | (20 << 16));
  n7qPointerUpdate();
  EXPECT_EQ(n7qPointerGetState(0), 0);
  EXPECT_EQ(n7qPointerGetX(), 0);
  PointerGateOn();
  // The same button-down message as before, now let through. It carries its own position, so X and
  // Y are right without a move message first.
  Send(WM_LBUTTONDOWN, 1, 10 | (20 << 16));
  n7qPointerUpdate();
  EXPECT_EQ(n7qPointerGetState(0), 3);
  EXPECT_EQ(n7qPointerGetX(), 10);
  EXPECT_EQ(n7qPointerGetY(), 20);
}

}  // namespace
