// The text-input extension: the answers of the dialog, what gives an empty answer without a
// dialog, what is left of the input panel and the input context afterwards, the dialog giving
// way to other programs and following a rotation, its placement, the host dialog fields, the
// secret's wiping and the registration.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "ext/extension_registry.h"
#include "host/host_device.h"
#include "host/host_keyboard.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "name_hash.h"
#include "startup/module_rows.h"
#include "display/wince_display.h"
#include "wince_api.h"
#include "wince_control.h"
#include "window/wince_activity.h"
#include "program/wince_resources.h"
#include "extensions/wince_text_input.h"

using namespace wce;

namespace {

// What the activity state held at the moment a dialog opened. The hook adds one record per dialog,
// so the number of records is also the number of dialogs that opened.
struct Opening {
  HWND window;
  uint8_t shown;
};
// Emptied by SetUp but not by Start, so a test that starts several devices collects the openings
// of all of them.
std::vector<Opening> openings;

// The layer's hook as the system's dialog opens: what the host has marked by then.
void DialogOpening(HWND) {
  openings.push_back(Opening{WinceActivityStateGet()->hostDialogWindow, WinceActivityStateGet()->hostDialogShown});
}

}  // namespace

namespace {

// A handle as the call log holds it: logged arguments are 32-bit words, so on a 64-bit host only
// the low half can be compared.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Each Look adds one view. Neither Look nor Start empties the list, so tests that loop over rows
// clear it before each row.
std::vector<WinceDialogView> views;
void Look(HWND dialog, void*) { views.push_back(WinceDialogSee(dialog)); }

// The device core and the base modules run (the device runs until a pause); the keyboard host
// knows a keyboard with letters, so key input wants the input method unless spelling is off
// (off unless a test wants the input method).
class TextInputTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    openings.clear();
    views.clear();
    Start(240, 320);
  }
  void TearDown() override {
    Stop();
    WinceHostTest::TearDown();
  }
  // A fresh device of that screen, the program's resources, the modules and its main window.
  void Start(int width, int height) {
    // SetUp has already started a device when a test calls Start for another screen; that one is
    // torn down first. On the very first call nothing has been started and Stop returns early.
    Stop();
    WinceReset();
    wince_hooks.dialogOpening = DialogOpening;
    WinceSetRoot(root_.c_str());
    WinceSetScreen(width, height);
    ProgramResourcesRegister();
    wcscpy(WinceEntryStateGet()->baseName, u"app");
    WinceEntryStateGet()->instanceIdentity = 1;
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModTimer | kModCallbacks | kModMemory | kModConfig), 0);
    // Set only once the heap and the modules are up. A failed ASSERT above returns from Start
    // alone and leaves this false, and Stop then skips the keyboard host, the modules and the
    // heap.
    started_ = true;
    // The tests depend on this: while the device is paused, reading a string opens no dialog and
    // gives an empty answer.
    ASSERT_EQ(DeviceRunStateGet(), kRunRunning);
    ConfigSet("N7Q", "KeyboardType", "FullAlphaNumeric", 1);
    // Only the starting value: a test may change it after Start, and what is left of the input
    // context then follows the new value.
    ImeWanted(false);
    ASSERT_EQ(HostKeyboardInit(), 0);
    ASSERT_EQ(CreateMainWindow(), 0);
    main_ = WinceEntryStateGet()->mainWindow;
  }
  // The window, the keyboard host and the modules go before the device is reset: the heap
  // lies in the device's memory.
  void Stop() {
    if (WinceEntryStateGet()->mainWindow) DestroyMainWindow();
    if (!started_) return;
    HostKeyboardTerminate();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    started_ = false;
  }
  // The setting disables spelling, so the sense is turned round: wanting the input method writes
  // "0".
  static void ImeWanted(bool wanted) { ConfigSet("N7Q", "WinMobDisableSpell", wanted ? "0" : "1", 1); }
  // The device pauses (the application stands still) or runs again.
  static void Pause() { DeviceNotify(kNotifyPause, 0); }
  static void Unpause() { DeviceNotify(kNotifyUnpause, 0); }
  // Copies the answer at once, because the next call wipes the result buffer it lies in. A null
  // result becomes the text "(null)", so it shows as a failed comparison instead of reaching
  // std::string as a null pointer.
  std::string Read(const char* prompt, const char* defaultText, int32_t flags) {
    const char* r = OSReadStringUTF8WithDefault(prompt, defaultText, flags);
    return r ? r : "(null)";
  }
  HWND main_ = nullptr;
  bool started_ = false;
};

std::u16string U16(const WCHAR* s) { return std::u16string(s); }

// The user's typing, looks and presses are queued before the call, because the call returns only
// when the dialog has ended; they then run in the order queued. A look placed before the press
// therefore sees the text just before it is confirmed or dropped.
TEST_F(TextInputTest, TheAnswerIsWhatOkConfirmed) {
  struct Row {
    const char* name;
    // Typed at the end of the default text; \x08 is a backspace. From "abc" two backspaces leave
    // "a", and the x makes it "ax".
    const char16_t* typed;
    int press;
    int32_t flags;
    const char* defaultText;
    // UTF-8, while the typed and shown texts are UTF-16: U+00E9 comes back as the bytes C3 A9. In
    // the "default kept" row the literal is split before the f because a hex escape would
    // otherwise take the f as another digit.
    const char* answer;
    // The character the edit shows in place of each typed one, or 0 when the text is shown
    // plainly. Only flags equal to 1 give the mask; 2 does not.
    char16_t password;
    const char16_t* shownBeforePress;
  } rows[] = {
      {"ok", u"h\u00e9llo", IDOK, 0, "", "h\xc3\xa9llo", 0, u"h\u00e9llo"},
      {"cancel after typing", u"abc", IDCANCEL, 0, "", "", 0, u"abc"},
      {"ok with an empty edit", u"", IDOK, 0, "", "", 0, u""},
      {"secret", u"pw", IDOK, 1, "", "pw", u'*', u"**"},
      {"flags other than 1 are plain", u"pw", IDOK, 2, "", "pw", 0, u"pw"},
      {"default kept", u"", IDOK, 0, "d\xc3\xa9" "f", "d\xc3\xa9" "f", 0, u"d\u00e9f"},
      {"default typed over", u"\x08\x08x", IDOK, 0, "abc", "ax", 0, u"ax"},
  };
  for (const Row& r : rows) {
    views.clear();
    WinceUserType(r.typed);
    WinceUserLook(Look, nullptr);
    WinceUserPress(r.press);
    EXPECT_EQ(Read("Wer?", r.defaultText, r.flags), r.answer) << r.name;
    ASSERT_EQ(views.size(), 1u) << r.name;
    const WinceDialogView& v = views[0];
    EXPECT_EQ(U16(v.caption), u"Wer?") << r.name;
    ASSERT_EQ(v.buttons, 2) << r.name;
    EXPECT_EQ(U16(v.button_text[0]), u"OK") << r.name;
    EXPECT_EQ(U16(v.button_text[1]), u"CANCEL") << r.name << ": set over the template's Cancel";
    EXPECT_EQ(v.password, r.password) << r.name;
    EXPECT_EQ(U16(v.shown), r.shownBeforePress) << r.name;
    EXPECT_TRUE(v.edit_focused) << r.name;
    EXPECT_EQ(WinceOpenDialog(), nullptr) << r.name;
  }
  // The entry that takes no default text, which is also the first slot of the extension's table.
  WinceUserType(u"slot 0");
  WinceUserPress(IDOK);
  EXPECT_STREQ(OSReadStringUTF8("?", 0), "slot 0");
}

TEST_F(TextInputTest, WhatCannotBeAskedOrAnsweredGivesAnEmptyAnswer) {
  WinceUserAbsent();  // a dialog that opened would be cancelled at once, and counted
  Pause();
  EXPECT_EQ(Read("?", "", 0), "");
  Unpause();
  // The letter a is one byte in UTF-8 and one unit in UTF-16, so these two strings lie exactly on
  // the limit and one past it.
  std::string units1023(1023, 'a'), units1024(1024, 'a');
  EXPECT_EQ(Read(units1024.c_str(), "", 0), "") << "a prompt over 1023 units";
  EXPECT_EQ(Read("?", units1024.c_str(), 0), "") << "a default over 1023 units";
  EXPECT_EQ(Read(nullptr, "", 0), "");
  EXPECT_TRUE(openings.empty()) << "no dialog for any of these";
  // All four refusals come before the dialog's resource is looked up and before the panel is
  // raised, so nothing has to be undone.
  EXPECT_TRUE(CallsNamed({"FindResourceW", "SipShowIM"}).empty());

  int captionUnits = 0;
  // The look is a plain function without captures, so the result goes out through the context
  // pointer. The answer below is empty for an empty edit as well; only this length shows that the
  // dialog opened.
  WinceUserLook([](HWND dialog, void* c) { *static_cast<int*>(c) = GetWindowTextLengthW(dialog); }, &captionUnits);
  WinceUserPress(IDOK);
  EXPECT_EQ(Read(units1023.c_str(), "", 0), "");
  EXPECT_EQ(captionUnits, 1023) << "a prompt of 1023 units is asked whole";

  // The euro sign is one UTF-16 unit but three UTF-8 bytes: 600 of them need 1800 bytes, and 341
  // need 1023, which with the terminator fill the 1024-byte result exactly. An answer that is too
  // long is dropped whole, not cut.
  std::u16string euros600(600, u'\u20AC'), euros341(341, u'\u20AC');
  WinceUserType(euros600.c_str());
  WinceUserPress(IDOK);
  EXPECT_EQ(Read("?", "", 0), "") << "1800 bytes do not fit the 1024-byte result";
  WinceUserType(euros341.c_str());
  WinceUserPress(IDOK);
  std::string answer = Read("?", "", 0);
  EXPECT_EQ(answer.size(), 1023u) << "1023 bytes and the terminator fit";
  // The caption, the 1800-byte and the 1023-byte dialogs. The one whose answer did not fit had
  // opened all the same.
  EXPECT_EQ(openings.size(), 3u);
}

TEST_F(TextInputTest, AfterTheDialogThePanelAndTheInputContextAreLeftAsKeyInputWantsThem) {
  for (int press : {IDOK, IDCANCEL}) {
    for (bool wanted : {false, true}) {
      // A fresh device for each of the four combinations, so that no panel, input context or
      // logged call of the row before counts in this one.
      Start(240, 320);
      ImeWanted(wanted);
      bool panelWhileOpen = false;
      WinceUserLook([](HWND, void* c) { *static_cast<bool*>(c) = WinceSipShown(); }, &panelWhileOpen);
      WinceUserPress(press);
      Read("?", "", 0);
      std::string row = std::string(press == IDOK ? "ok" : "cancel") + (wanted ? ", input method" : "");
      EXPECT_TRUE(panelWhileOpen) << row;
      EXPECT_FALSE(WinceSipShown()) << row;
      EXPECT_EQ(WinceImeOpen() != FALSE, wanted) << row;
      EXPECT_EQ(GetForegroundWindow(), main_) << row;
      std::vector<LoggedCall> calls = CallsNamed({"EndDialog", "SipShowIM", "ImmGetContext", "ImmNotifyIME",
                                                  "ImmSetOpenStatus", "ImmReleaseContext", "ShowWindow",
                                                  "SetForegroundWindow"});
      // EndDialog is in the list only as a marker: the calls logged after it are the clean-up
      // under test.
      size_t end = 0;
      while (end < calls.size() && calls[end].name != "EndDialog") ++end;
      // Without an EndDialog the copy below would start past the end of the list.
      ASSERT_LT(end, calls.size()) << row;
      std::vector<LoggedCall> after(calls.begin() + static_cast<long>(end) + 1, calls.end());
      ASSERT_GE(after.size(), 3u) << row;
      uint32_t context = 0;
      // The order matters: the panel goes down first, then the main window's input context is put
      // right and released, and only then is the main window shown and brought to the front.
      std::vector<LoggedCall> expected = {{"SipShowIM", {SIPF_OFF}}, {"ImmGetContext", {Word(main_)}}};
      // The context's value is the layer's; read it from the notice.
      for (const LoggedCall& c : after) {
        if (c.name == "ImmNotifyIME") context = c.args[0];
      }
      expected.push_back({"ImmNotifyIME", {context, NI_COMPOSITIONSTR, CPS_CANCEL, 0}});
      expected.push_back({"ImmSetOpenStatus", {context, 0}});
      // The context is always closed first, so a row that wants the input method logs two status
      // changes, 0 and then 1.
      if (wanted) expected.push_back({"ImmSetOpenStatus", {context, 1}});
      expected.push_back({"ImmReleaseContext", {Word(main_), context}});
      expected.push_back({"ShowWindow", {Word(main_), SW_SHOW}});
      expected.push_back({"SetForegroundWindow", {Word(main_)}});
      EXPECT_EQ(after, expected) << row << "\n" << Describe(after);
    }
  }
}

// The orientation given back: the display's changes of the screen settings.
int Restores() { return WinceCallsOf("ChangeDisplaySettingsEx"); }

// One look at the dialog and its surroundings. The restores are a running count since the device
// was reset, so only the difference between two looks means anything.
struct Seen {
  bool visible, panel;
  int restores;
  RECT rect;
  uint8_t active;
};
void See(HWND dialog, void* c) {
  WinceDialogView v = WinceDialogSee(dialog);
  static_cast<std::vector<Seen>*>(c)->push_back(
      Seen{v.visible != FALSE, WinceSipShown() != FALSE, Restores(), v.rect, WinceActivityStateGet()->hostDialogActive});
}

TEST_F(TextInputTest, TheDialogGivesWayToAnotherProgramAndComesBackPlacedAnew) {
  // The Surface module's fixed orientation, as the display holds it from the configuration.
  WinceDisplayStateGet()->fixScreenOrientation = 1;
  // The six looks: 0 as opened, 1 after the deactivation, 2 after the return, 3 after the resize
  // to 320x240, 4 after setting change 0x1234, 5 after 0x3002.
  std::vector<Seen> seen;
  WinceUserLook(See, &seen);
  WinceUserDeactivate();
  WinceUserLook(See, &seen);
  WinceUserActivate(main_);  // the task switcher brings the program back
  WinceUserLook(See, &seen);
  WinceUserResize(320, 240);
  WinceUserLook(See, &seen);
  // A screen that turned without telling the dialog its size: only a rotation notice re-places.
  WinceUserLook([](HWND, void*) { WinceSetScreen(240, 320); }, nullptr);
  WinceUserSettingChange(0x1234);
  WinceUserLook(See, &seen);
  WinceUserSettingChange(0x3002);
  WinceUserLook(See, &seen);
  WinceUserPress(IDOK);
  EXPECT_EQ(Read("?", "", 0), "");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_TRUE(seen[0].visible);
  EXPECT_TRUE(seen[0].panel);
  EXPECT_EQ(seen[0].rect.left, 9);
  EXPECT_EQ(seen[0].rect.top, 26);
  EXPECT_FALSE(seen[1].visible) << "minimised";
  EXPECT_FALSE(seen[1].panel) << "the panel is back as it was: hidden";
  EXPECT_EQ(seen[1].restores, seen[0].restores + 1) << "the orientation is given back";
  EXPECT_TRUE(seen[2].visible);
  EXPECT_TRUE(seen[2].panel) << "shown again, the input comes back";
  EXPECT_EQ(seen[2].active, 1);
  // 40 more than the 9 of the first look, half of the 80 pixels the screen gained: the dialog
  // stays centred across it.
  EXPECT_EQ(seen[3].rect.left, 49) << "re-placed for the 320-pixel width";
  EXPECT_EQ(seen[3].rect.top, 26);
  EXPECT_TRUE(seen[3].visible);
  EXPECT_TRUE(seen[3].panel);
  // The screen is 240 wide again by now, so 49 is the old place, kept until the next notice.
  EXPECT_EQ(seen[4].rect.left, 49) << "another setting change does not re-place";
  EXPECT_EQ(seen[5].rect.left, 9);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogActive, 0) << "cleared once the dialog ended";
}

TEST_F(TextInputTest, TheDialogActivatedWhileNotMarkedShownAsksForTheMainWindowFirst) {
  std::vector<Seen> seen;
  int from = 0;
  WinceUserDeactivate();
  // Notes the length of the call log after the deactivation, so that the calls made while opening
  // and hiding the dialog stay out of the comparison.
  WinceUserLook([](HWND, void* c) { *static_cast<int*>(c) = WinceCallCount(); }, &from);
  WinceUserActivate(nullptr);
  WinceUserLook(See, &seen);
  WinceUserPress(IDCANCEL);
  Read("?", "", 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].visible);
  EXPECT_TRUE(seen[0].panel);
  std::vector<LoggedCall> shows;
  // Runs to the end of the log and so also takes in the calls of the cancel; that is why only the
  // first three are compared.
  for (int i = from; i < WinceCallCount(); ++i) {
    WinceCall c = WinceCallAt(i);
    std::string name = c.name;
    if (name == "ShowWindow" || name == "SipShowIM") shows.push_back(LoggedCall{name, std::vector<uint32_t>(c.args, c.args + c.count)});
  }
  ASSERT_GE(shows.size(), 3u) << Describe(shows);
  EXPECT_EQ(shows[0], (LoggedCall{"ShowWindow", {Word(main_), SW_SHOW}})) << Describe(shows);
  EXPECT_EQ(shows[1].args[1], uint32_t{SW_SHOWNORMAL}) << "then the foreground change shows the dialog";
  EXPECT_EQ(shows[2], (LoggedCall{"SipShowIM", {SIPF_ON}}));
}

TEST_F(TextInputTest, PlacementFollowsTheScreenAndThePanel) {
  // With the panel refused the dialog is still centred across the screen and only its top changes.
  // With its own rectangle unreadable it goes to fixed places: left 5, and top 70, or top 5 where
  // the screen is wider than high. The square screen counts with the upright one.
  struct Row {
    int width, height;
    const char* fail;  // the call that fails once, or null
    int x, y;
  } rows[] = {
      {240, 320, nullptr, 9, 26},        {240, 320, "SipShowIM", 9, 43},       {240, 320, "GetWindowRect", 5, 70},
      {320, 240, nullptr, 49, 26},       {320, 240, "SipShowIM", 49, 5},       {320, 240, "GetWindowRect", 5, 5},
      {240, 240, nullptr, 9, 26},        {240, 240, "SipShowIM", 9, 70},       {240, 240, "GetWindowRect", 5, 70},
  };
  for (const Row& r : rows) {
    Start(r.width, r.height);
    views.clear();
    // Set after Start, so that the single failure meets the dialog's call and is not used up by
    // the start of the device.
    if (r.fail) WinceFailCall(r.fail, 1, ERROR_GEN_FAILURE);
    WinceUserLook(Look, nullptr);
    WinceUserPress(IDCANCEL);
    Read("?", "", 0);
    std::string row = std::to_string(r.width) + "x" + std::to_string(r.height) + " " + (r.fail ? r.fail : "");
    ASSERT_EQ(views.size(), 1u) << row;
    EXPECT_EQ(views[0].rect.left, r.x) << row;
    EXPECT_EQ(views[0].rect.top, r.y) << row;
    std::vector<LoggedCall> moves = CallsNamed({"SetWindowPos"});
    ASSERT_FALSE(moves.empty()) << row;
    // The log's 32-bit form of HWND_NOTOPMOST, which is -2.
    EXPECT_EQ(moves.back().args[1], 0xFFFFFFFEu) << row << ": not topmost";
    EXPECT_EQ(moves.back().args[2], uint32_t{SWP_NOSIZE}) << row;
  }
  // A panel high on the screen: the dialog stays at the visible top.
  Start(240, 320);
  // Only 34 pixels lie between the visible top at 26 and this panel's top at 60.
  WinceSetSipRect(RECT{0, 60, 240, 140});
  views.clear();
  WinceUserLook(Look, nullptr);
  WinceUserPress(IDCANCEL);
  Read("?", "", 0);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].rect.top, 26);
}

TEST_F(TextInputTest, TheHostDialogWindowIsMarkedWhileOpeningSetWhileShownAndClearedAfter) {
  struct Seen {
    HWND window;
    uint8_t active;
  } seen{};
  WinceUserLook([](HWND dialog, void* c) {
    Seen* s = static_cast<Seen*>(c);
    // Keeps the handle only when the activity state names this very dialog, so a non-null value
    // afterwards proves the match.
    s->window = WinceActivityStateGet()->hostDialogWindow == dialog ? dialog : nullptr;
    // Set by hand so that the 0 expected after the dialog proves a clearing and not a field that
    // was never set.
    WinceActivityStateGet()->hostDialogActive = 1;
  }, &seen);
  WinceUserPress(IDOK);
  Read("?", "", 0);
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(openings[0].window, kHostDialogOpening);
  EXPECT_EQ(openings[0].shown, 1);
  EXPECT_NE(seen.window, nullptr);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogWindow, nullptr);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogActive, 0);
  // Also when the dialog cannot be made.
  WinceActivityStateGet()->hostDialogActive = 1;
  WinceFailCall("DialogBoxIndirectParamW", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Read("?", "", 0), "");
  EXPECT_EQ(WinceActivityStateGet()->hostDialogWindow, nullptr);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogActive, 0);
}

TEST_F(TextInputTest, ASecretIsGoneFromTheResultAtTheNextCall) {
  WinceUserLook(Look, nullptr);
  WinceUserType(u"s3cr3t");
  // The second look, after the typing: the edit shows six asterisks while its real text is still
  // the secret.
  WinceUserLook(Look, nullptr);
  WinceUserPress(IDOK);
  // The raw pointer is kept here, not Read's copy, because the test looks into the same buffer
  // after the next call.
  const char* answer = OSReadStringUTF8("PIN", kTextInputSecret);
  ASSERT_STREQ(answer, "s3cr3t");
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(U16(views[1].shown), u"******");
  EXPECT_EQ(U16(views[1].text), u"s3cr3t");
  // A dialog that opened would take this answer.
  WinceUserType(u"x");
  WinceUserPress(IDOK);
  Pause();
  EXPECT_STREQ(OSReadStringUTF8("PIN", 0), "") << "no dialog while the device is paused";
  // Compared over the full length, since a buffer with only its first byte cleared would already
  // read as an empty string.
  std::vector<char> zero(kTextInputResultBytes, 0);
  EXPECT_EQ(memcmp(answer, zero.data(), zero.size()), 0) << "the whole result buffer is wiped";
}

// The Ext module's start has the host register its extensions: the application finds the
// two entries under the name, plain (no flags), with nothing to initialise.
TEST_F(TextInputTest, TheExtensionIsRegisteredByTheHostWithTwoPlainEntries) {
  // Start leaves this module out, so the registration happens here.
  ASSERT_EQ(ModuleStart(kModExt), 0);
  int times = 0;
  const ExtensionRegistry* registry = ExtensionRegistryGet();
  // Counts the records instead of stopping at the first, so a second registration under the same
  // name fails the test.
  for (int32_t i = 0; i < registry->count; ++i) times += strcmp(registry->records[i].name, "n7qOSReadString") == 0;
  ASSERT_EQ(times, 1);
  uintptr_t table[2] = {};
  ASSERT_EQ(n7qExtGet("n7qOSReadString", table, sizeof table), 0);
  EXPECT_EQ(table[0], reinterpret_cast<uintptr_t>(&OSReadStringUTF8));
  EXPECT_EQ(table[1], reinterpret_cast<uintptr_t>(&OSReadStringUTF8WithDefault));
  const ExtensionRecord* r = ExtensionFind(NameHash("n7qOSReadString"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->tableBytes, sizeof table) << "two entries";
  // A null flags pointer means no entry has flags, and the loop then does not run.
  for (uint32_t i = 0; r->flags && i < r->tableBytes / 4; ++i) EXPECT_EQ(r->flags[i], 0u) << i;
  EXPECT_EQ(r->init, nullptr);
  EXPECT_EQ(r->terminate, nullptr);
  EXPECT_EQ(r->globalsSize, 0u);
}

}  // namespace
