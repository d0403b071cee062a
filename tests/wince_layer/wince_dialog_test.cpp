// Modal dialogs from a template: their controls, the modal loop, the default handling and the
// scripted user.

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// ---- A dialog template, as a resource compiler lays it out ----------------------------------
struct Bytes {
  std::vector<uint8_t> b;
  // Low byte first, as the template format wants it: 0x1234 becomes 0x34, 0x12.
  void Word(uint16_t w) { b.push_back(static_cast<uint8_t>(w)), b.push_back(static_cast<uint8_t>(w >> 8)); }
  void Dword(uint32_t d) { Word(static_cast<uint16_t>(d)), Word(static_cast<uint16_t>(d >> 16)); }
  // UTF-16 units and a zero unit, so an empty text still takes one word.
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  // Pads with zero bytes to the next multiple of four, counted from the start of the template: 30
  // bytes become 32, while 32 stay 32.
  void Align() {
    while (b.size() % 4 != 0) b.push_back(0);
  }
};
// One control, in dialog units; cls is the number of a predefined window class, not a name.
struct Item {
  uint32_t style;
  short x, y, cx, cy;
  uint16_t id, cls;
  std::u16string text;
};
// Writes a DLGTEMPLATE and its items field by field. The order and widths are the format itself,
// so a field added, dropped or widened shifts everything the dialog call reads after it.
std::vector<uint8_t> Template(uint32_t style, short cx, short cy, const std::u16string& caption,
                              const std::vector<Item>& items) {
  Bytes t;
  t.Dword(style), t.Dword(0), t.Word(static_cast<uint16_t>(items.size()));
  t.Word(0), t.Word(0), t.Word(static_cast<uint16_t>(cx)), t.Word(static_cast<uint16_t>(cy));
  // The two zero words stand for no menu and the default dialog class.
  t.Word(0), t.Word(0), t.Text(caption);
  // The point size and font name may be there only when the style has DS_SETFONT; otherwise a
  // reader would take them for the first item.
  if (style & DS_SETFONT) t.Word(8), t.Text(u"MS Shell Dlg");
  for (const Item& i : items) {
    // Each item starts on a four-byte boundary, and the texts before it can end on any even
    // offset.
    t.Align();
    t.Dword(i.style), t.Dword(0);
    t.Word(static_cast<uint16_t>(i.x)), t.Word(static_cast<uint16_t>(i.y));
    t.Word(static_cast<uint16_t>(i.cx)), t.Word(static_cast<uint16_t>(i.cy)), t.Word(i.id);
    // 0xFFFF says that a class number follows in place of a class name; the last zero word says
    // that the control has no creation data.
    t.Word(0xFFFF), t.Word(i.cls), t.Text(i.text), t.Word(0);
  }
  return t.b;
}
// An edit control with id 1000, then OK and Cancel with ids 1 and 2. All three are tab stops, so
// the edit control, coming first, is the one that WM_INITDIALOG names. The style 0x80C80848
// contains DS_SETFONT (0x40), so the font is written.
const std::vector<uint8_t> kInput = Template(
    0x80C80848, 148, 46, u"Input Text",
    {{0x50810080, 7, 7, 134, 14, 1000, 0x81, u""},
     {0x50010001, 7, 24, 62, 14, 1, 0x80, u"OK"},
     {0x50010000, 81, 24, 60, 14, 2, 0x80, u"Cancel"}});

// A view of the bytes and not a copy: the vector must outlive the dialog call.
const DLGTEMPLATE* Of(const std::vector<uint8_t>& bytes) { return reinterpret_cast<const DLGTEMPLATE*>(bytes.data()); }

// ---- What the dialog procedure heard ----------------------------------------------------------
struct Heard {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
// The window procedures are plain functions without a context of their own, so what they hear and
// how they answer lies in globals, which SetUp puts back before each test.
std::vector<Heard> heard;
std::vector<UINT> main_heard;
// What DialogProc returns to WM_INITDIALOG: TRUE asks for the focus on the first tab stop, FALSE
// leaves it alone.
INT_PTR init_answer = TRUE;
bool focus_ok_in_init = false;
bool end_on_command = true;

std::vector<Heard> HeardOf(UINT message) {
  std::vector<Heard> out;
  for (const Heard& h : heard) {
    if (h.message == message) out.push_back(h);
  }
  return out;
}

// Records every message before acting on it, so even the first is kept. FALSE at the end hands a
// message to the default dialog handling, which is how WM_CLOSE turns into a Cancel command.
INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  heard.push_back(Heard{message, wparam, lparam});
  if (message == WM_INITDIALOG) {
    if (focus_ok_in_init) SetFocus(GetDlgItem(dialog, IDOK));
    return init_answer;
  }
  if (message == WM_COMMAND && end_on_command) {
    // The low word of wparam is the control's id, which thus becomes the result of Run: pressing
    // OK gives IDOK.
    EndDialog(dialog, static_cast<INT_PTR>(wparam & 0xFFFF));
    return TRUE;
  }
  return FALSE;
}

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  main_heard.push_back(m);
  return DefWindowProcW(w, m, wp, lp);
}

std::vector<WinceDialogView> views;
// A step for the scripted user: it stores how the dialog looks at that point in the script, so a
// later step does not alter an earlier view.
void Look(HWND dialog, void*) { views.push_back(WinceDialogSee(dialog)); }

class DialogTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    heard.clear();
    main_heard.clear();
    views.clear();
    init_answer = TRUE;
    focus_ok_in_init = false;
    end_on_command = true;
    WNDCLASSW c{};
    c.lpfnWndProc = MainProc;
    c.lpszClassName = u"n7qMainWndClass";
    ASSERT_NE(RegisterClassW(&c), 0);
    main_ = CreateWindowExW(0, u"n7qMainWndClass", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(main_, nullptr);
  }
  // Blocks until the dialog has ended, so a test queues the user's steps before calling it, or has
  // another thread do so.
  INT_PTR Run(LPARAM param = 0x1234) {
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Of(kInput), nullptr, DialogProc, param);
  }
  HWND main_ = nullptr;
};


TEST_F(DialogTest, AModalDialogRunsFromInitToEndAndGoes) {
  WinceUserLook(Look, nullptr);
  WinceUserType(u"h\u00e9llx\x08o");
  WinceUserLook(Look, nullptr);
  WinceUserPress(IDOK);
  EXPECT_EQ(Run(), IDOK);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0].message, WM_INITDIALOG) << "the procedure hears WM_INITDIALOG first";
  EXPECT_EQ(heard[0].lparam, 0x1234);
  ASSERT_EQ(views.size(), 2u);
  // The handle is kept from WM_INITDIALOG, while the control existed, to ask after the end whether
  // it is gone.
  HWND edit = reinterpret_cast<HWND>(heard[0].wparam);
  EXPECT_NE(edit, nullptr) << "wParam names the first tab stop";
  const WinceDialogView& first = views[0];
  EXPECT_TRUE(first.visible);
  EXPECT_EQ(std::u16string(first.caption), u"Input Text");
  ASSERT_EQ(first.buttons, 2);
  EXPECT_EQ(std::u16string(first.button_text[0]), u"OK");
  EXPECT_EQ(std::u16string(first.button_text[1]), u"Cancel");
  EXPECT_TRUE(first.edit_focused) << "a TRUE answer puts the focus on the first tab stop";
  // 148 x 46 dialog units with 6 x 13 pixel characters, centred on the 240 x 320 screen.
  EXPECT_EQ(first.rect.right - first.rect.left, 222);
  // Across, 148 * 6 / 4 = 222 pixels; down, 46 * 13 / 8 = 74.75, cut to 74.
  EXPECT_EQ(first.rect.bottom - first.rect.top, 74);
  // Centred: (240 - 222) / 2 = 9 from the left and (320 - 74) / 2 = 123 from the top.
  EXPECT_EQ(first.rect.left, 9);
  EXPECT_EQ(first.rect.top, 123);
  EXPECT_EQ(std::u16string(views[1].text), u"h\u00e9llo") << "0x08 takes the last character back";
  std::vector<Heard> commands = HeardOf(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wparam, WPARAM{IDOK} | (WPARAM{BN_CLICKED} << 16));
  EXPECT_NE(commands[0].lparam, 0) << "the button's window comes with the command";
  EXPECT_FALSE(IsWindow(edit)) << "the dialog and its controls are gone";
  EXPECT_EQ(WinceOpenDialog(), nullptr);
}

TEST_F(DialogTest, AFalseInitAnswerLeavesTheFocusWhereTheProcedurePutIt) {
  focus_ok_in_init = true;
  for (INT_PTR answer : {FALSE, TRUE}) {
    init_answer = answer;
    HWND focus = nullptr, ok = nullptr;
    // A lambda passed as a plain function cannot capture, so the places to fill travel through the
    // context pointer.
    struct Ctx { HWND* focus; HWND* ok; } ctx{&focus, &ok};
    WinceUserLook([](HWND dialog, void* c) {
      *static_cast<Ctx*>(c)->focus = GetFocus();
      *static_cast<Ctx*>(c)->ok = GetDlgItem(dialog, IDOK);
    }, &ctx);
    // Queued again in each round, as the dialog of the round before has used up its steps.
    WinceUserPress(IDCANCEL);
    EXPECT_EQ(Run(), IDCANCEL);
    ASSERT_NE(ok, nullptr);
    if (answer) {
      EXPECT_NE(focus, ok) << "TRUE: the first tab stop takes the focus";
    } else {
      EXPECT_EQ(focus, ok) << "FALSE: the focus stays where the procedure put it";
    }
  }
}

TEST_F(DialogTest, ControlsTakeTextPasswordCharacterAndClicks) {
  struct Ctx { HWND dialog; } ctx{};
  WinceUserLook([](HWND dialog, void* c) {
    static_cast<Ctx*>(c)->dialog = dialog;
    EXPECT_TRUE(SetDlgItemTextW(dialog, 1, u"OK"));
    EXPECT_TRUE(SetDlgItemTextW(dialog, 2, u"CANCEL"));
    EXPECT_TRUE(SetWindowTextW(dialog, u"Name?"));
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1000, EM_SETPASSWORDCHAR, '*', 0), 0);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1000, EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_TRUE(SetDlgItemTextW(dialog, 1000, u"ab"));
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, 1000)), 1000);
    EXPECT_EQ(GetDlgItem(dialog, 77), nullptr);
  }, &ctx);
  // Typed after the step above has set "ab", so the character goes to the end and the text becomes
  // "abc".
  WinceUserType(u"c");
  WinceUserLook(Look, nullptr);
  WinceUserLook([](HWND dialog, void*) {
    WCHAR text[8];
    // A buffer of 3 units holds two characters and the terminator, so "abc" comes back as "ab".
    EXPECT_EQ(GetDlgItemTextW(dialog, 1000, text, 3), 2u) << "cut to n - 1 units";
    EXPECT_EQ(std::u16string(text), u"ab");
    EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(dialog, 1000)), 3);
    EXPECT_EQ(GetDlgItemTextW(dialog, 77, text, 8), 0u);
    // The buffer still held "ab" from the call above, so a zero here shows that the failed call
    // emptied it.
    EXPECT_EQ(text[0], 0);
  }, nullptr);
  WinceUserPress(IDCANCEL);
  EXPECT_EQ(Run(), IDCANCEL);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(std::u16string(views[0].caption), u"Name?");
  EXPECT_EQ(std::u16string(views[0].button_text[0]), u"OK");
  EXPECT_EQ(std::u16string(views[0].button_text[1]), u"CANCEL");
  EXPECT_EQ(views[0].password, u'*');
  EXPECT_EQ(std::u16string(views[0].text), u"abc");
  // The password character changes only what is shown, one for each character; the text itself
  // stays "abc".
  EXPECT_EQ(std::u16string(views[0].shown), u"***");
}

TEST_F(DialogTest, TheModalLoopDispatchesTheMainWindowsMessagesFirst) {
  ASSERT_TRUE(PostMessageW(main_, WM_USER + 5, 0, 0));
  // 99 marks a look that never happened, so the test stops instead of searching with a false
  // count.
  size_t at_look = 99;
  WinceUserLook([](HWND, void* c) { *static_cast<size_t*>(c) = main_heard.size(); }, &at_look);
  WinceUserPress(IDOK);
  EXPECT_EQ(Run(), IDOK);
  ASSERT_NE(at_look, 99u);
  bool seen_before_look = false;
  // The window has heard other messages since its creation, so the posted one is searched for
  // among those heard before the look, not counted.
  for (size_t i = 0; i < at_look; ++i) seen_before_look |= main_heard[i] == WM_USER + 5;
  EXPECT_TRUE(seen_before_look) << "a waiting message is dispatched before the user acts";
}

TEST_F(DialogTest, CloseIsCancelAndEndDialogInsideInitEndsAtOnce) {
  // No button is pressed: DialogProc answers WM_CLOSE with FALSE, and the default handling sends
  // the Cancel command that ends the dialog.
  WinceUserLook([](HWND dialog, void*) { PostMessageW(dialog, WM_CLOSE, 0, 0); }, nullptr);
  EXPECT_EQ(Run(), IDCANCEL);
  heard.clear();
  end_on_command = false;
  struct Ender {
    static INT_PTR Proc(HWND dialog, UINT message, WPARAM, LPARAM) {
      // The dialog is ended before its loop would need a step of the user, so the call returns 7
      // with an empty script.
      if (message == WM_INITDIALOG) EndDialog(dialog, 7);
      return FALSE;
    }
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, Of(kInput), nullptr, Ender::Proc, 0), 7);
  EXPECT_EQ(WinceUserStepsLeft(), 0);
  // An owner that is no window fails the call with -1, a value distinct from the 7 that the
  // procedure would have given.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, Of(kInput), reinterpret_cast<HWND>(uintptr_t{0x77770}), Ender::Proc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // Makes the next call fail although its arguments are the ones that worked above.
  WinceFailCall("DialogBoxIndirectParamW", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, Of(kInput), nullptr, Ender::Proc, 0), -1);
}

TEST_F(DialogTest, ActivationResizeAndSettingChangeReachTheDialog) {
  WinceUserDeactivate();
  WinceUserLook(Look, nullptr);
  bool dialog_in_front = true;
  WinceUserLook([](HWND dialog, void* c) { *static_cast<bool*>(c) = GetForegroundWindow() == dialog; },
                &dialog_in_front);
  WinceUserActivate(nullptr);
  WinceUserLook(Look, nullptr);
  WinceUserResize(320, 240);
  WinceUserSettingChange(0x3002);
  WinceUserPress(IDOK);
  EXPECT_EQ(Run(), IDOK);
  std::vector<Heard> act = HeardOf(WM_ACTIVATE);
  ASSERT_GE(act.size(), 3u);
  // The state is in the low word only; the high word of WM_ACTIVATE tells whether the window is
  // minimized.
  EXPECT_EQ(act[0].wparam & 0xFFFF, WPARAM{WA_ACTIVE}) << "shown, the dialog is active";
  EXPECT_EQ(act[1].wparam & 0xFFFF, WPARAM{WA_INACTIVE});
  EXPECT_EQ(act[2].wparam & 0xFFFF, WPARAM{WA_ACTIVE});
  ASSERT_EQ(views.size(), 2u);
  EXPECT_FALSE(dialog_in_front) << "another program is in front";
  EXPECT_TRUE(views[1].edit_focused) << "back in front, the edit control has the focus again";
  std::vector<Heard> size = HeardOf(WM_SIZE);
  ASSERT_EQ(size.size(), 1u);
  // Width in the low word and height in the high one: the dialog's own 222 x 74, not the new
  // screen's 320 x 240.
  EXPECT_EQ(size[0].lparam, 222 | (74 << 16));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  std::vector<Heard> setting = HeardOf(WM_SETTINGCHANGE);
  ASSERT_EQ(setting.size(), 1u);
  EXPECT_EQ(setting[0].wparam, 0x3002u);
  int main_setting = 0;
  for (UINT m : main_heard) main_setting += m == WM_SETTINGCHANGE;
  EXPECT_EQ(main_setting, 1) << "every top-level window is told";
}

TEST_F(DialogTest, AScriptThatEndsBeforeTheDialogEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");  // no re-exec: qemu cannot exec an ARM binary
  // The statement runs in a forked child, so its script and its end do not touch this process.
  // Typing alone never ends the dialog, and once the script runs out the layer stops the process
  // with the message expected here.
  EXPECT_DEATH({
    WinceUserType(u"x");
    Run();
  }, "no step left");
}

// ---- Nobody at the device ------------------------------------------------------------------------
std::u16string Captured() {
  // The first call only asks for the length; one unit more leaves room for the terminator, and the
  // second call's result cuts the text back to what was written.
  std::u16string text(WinceDebugCaptured(nullptr, 0) + 1, u'\0');
  text.resize(WinceDebugCaptured(text.data(), text.size()));
  return text;
}

TEST_F(DialogTest, WithNobodyThereADialogIsCancelledAtOnceAndTheDebugOutputSaysSo) {
  WinceUserAbsent();
  EXPECT_EQ(Run(), IDCANCEL);
  std::vector<Heard> commands = HeardOf(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // The program sees an ordinary click on Cancel, so its procedure needs no case for an absent
  // user.
  EXPECT_EQ(commands[0].wparam, WPARAM{IDCANCEL} | (WPARAM{BN_CLICKED} << 16)) << "as its Cancel button gives";
  EXPECT_NE(Captured().find(u"Dialog \"Input Text\" cancelled: nobody is there to answer it\n"), std::u16string::npos);
  EXPECT_EQ(WinceCallsOf("OutputDebugStringW"), 0) << "the notice is the system's, not a call of the program";
}

TEST_F(DialogTest, AUserWithStepsIsNotOverruledByNobody) {
  WinceUserAbsent();
  // Steps in the queue count for more than WinceUserAbsent, so the dialog follows the script to
  // OK.
  WinceUserType(u"x");
  WinceUserPress(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Captured().find(u"cancelled"), std::u16string::npos);
}

// A user who answers only once the dialog is open (as one at a window does): the loop, asleep
// for want of messages, wakes for the step. Were it to sleep on, the user gives up after 10 s
// and wakes it with a message of its own, so the test ends and says so.
bool late_user_unheard = false;
DWORD LateUser(LPVOID) {
  // Looks once a millisecond, 10000 times at most, so a dialog that never opens does not hold the
  // thread for ever.
  for (int i = 0; i < 10000 && WinceOpenDialog() == nullptr; ++i) usleep(1000);
  HWND dialog = WinceOpenDialog();
  usleep(20000);  // the loop is asleep by now, most likely; it must wake either way
  WinceUserType(u"late");
  WinceUserPress(IDOK);
  for (int i = 0; i < 10000 && WinceOpenDialog() != nullptr; ++i) usleep(1000);
  if (WinceOpenDialog() != nullptr) {
    late_user_unheard = true;
    // WM_NULL asks nothing of the dialog; its arrival alone wakes the loop, which then finds the
    // steps still queued.
    PostMessageW(dialog, WM_NULL, 0, 0);
  }
  return 0;
}

TEST_F(DialogTest, AStepQueuedWhileTheDialogWaitsWakesIt) {
  late_user_unheard = false;
  // Without a step queued beforehand the dialog would open with no script at all, and the steps of
  // the other thread come only after it is open.
  WinceUserLook(Look, nullptr);  // queued before: the dialog counts as scripted
  HANDLE user = CreateThread(nullptr, 0, LateUser, nullptr, 0, nullptr);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(Run(), IDOK);
  // The thread must have ended before late_user_unheard is read: it is a plain bool, and the
  // thread may still set it after Run has begun.
  WaitForSingleObject(user, INFINITE);
  CloseHandle(user);
  EXPECT_FALSE(late_user_unheard) << "the modal loop slept on with the user's steps queued";
  ASSERT_EQ(HeardOf(WM_COMMAND).size(), 1u);
}

}  // namespace
