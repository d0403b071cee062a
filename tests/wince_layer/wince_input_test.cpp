// Focus following activation, the desktop window, redrawing and the work area; hot keys,
// synthesised keys and the hardware keyboard switch; the input method and the input panel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// One message as Recorder got it. The tests compare entries by index, so the order in the list is
// the order of delivery across the windows of the class.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
// Filled by Recorder for the windows of class "rec". A test clears it right before the step it
// checks, so that messages from creating and activating its windows do not count.
std::vector<Seen> seen;

LRESULT Recorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Creation, destruction, size and position messages are dropped here, because the tests compare
  // whole lists and counts and would otherwise fail on messages they are not about.
  if (m != WM_CREATE && m != WM_DESTROY && m != WM_WINDOWPOSCHANGED && m != WM_SIZE && m != WM_MOVE) {
    seen.push_back(Seen{w, m, wp, lp});
  }
  return DefWindowProcW(w, m, wp, lp);
}

class InputTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    seen.clear();
    WNDCLASSW c = {};
    c.lpfnWndProc = Recorder;
    c.lpszClassName = u"rec";
    // The set-up runs anew for each test, so the class has to be registrable each time; a refusal
    // ends the set-up here, before a test can create windows of it.
    ASSERT_NE(RegisterClassW(&c), 0);
  }
  // A visible window of 10 by 10, top-level without a parent and a WS_CHILD with one. Its messages
  // go to Recorder.
  HWND Make(HWND parent = nullptr) {
    DWORD style = (parent ? DWORD{WS_CHILD} : DWORD{0}) | WS_VISIBLE;
    return CreateWindowExW(0, u"rec", u"", style, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  }
  // Dispatches what is queued for the calling thread and returns once the queue is empty, without
  // waiting. Key messages reach the list through it, while activation between windows of one
  // thread is recorded without it, as the first test shows.
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // The messages of one window in the order they came. Those of other windows are left out, so a
  // test can check one window while others are active.
  std::vector<UINT> MessagesOf(HWND w) {
    std::vector<UINT> out;
    for (const Seen& s : seen) {
      if (s.window == w) out.push_back(s.message);
    }
    return out;
  }
};

TEST_F(InputTest, FocusFollowsActivation) {
  HWND a = Make(), b = Make();
  SetForegroundWindow(a);
  EXPECT_EQ(GetFocus(), a);
  seen.clear();
  SetForegroundWindow(b);
  EXPECT_EQ(GetFocus(), b);
  // a hears it is inactive and loses the focus to b; then b is told both.
  ASSERT_EQ(seen.size(), 4u);
  // Both windows hear of the activation before the focus moves: WM_ACTIVATE to a, WM_ACTIVATE to
  // b, WM_KILLFOCUS to a, WM_SETFOCUS to b.
  EXPECT_EQ(seen[0].window, a);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_ACTIVATE));
  EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(WA_INACTIVE));
  EXPECT_EQ(seen[1].window, b);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_ACTIVATE));
  EXPECT_EQ(seen[2].window, a);
  EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_KILLFOCUS));
  // Each focus message names the other side: WM_KILLFOCUS the window that gains the focus,
  // WM_SETFOCUS the one that loses it.
  EXPECT_EQ(seen[2].wparam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(seen[3].window, b);
  EXPECT_EQ(seen[3].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(seen[3].wparam, reinterpret_cast<WPARAM>(a));
}

TEST_F(InputTest, FocusMovesToAChildWithoutDeactivating) {
  HWND top = Make();
  HWND child = Make(top);
  SetForegroundWindow(top);
  seen.clear();
  // SetFocus answers with the window that had the focus before.
  EXPECT_EQ(SetFocus(child), top);
  EXPECT_EQ(GetForegroundWindow(), top);
  // The list has no WM_ACTIVATE: top loses the focus but stays the active and foreground window.
  EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_KILLFOCUS}));
  EXPECT_EQ(seen[0].wparam, reinterpret_cast<WPARAM>(child));
  DestroyWindow(child);
  // Destroying the focus window leaves no focus at all; it does not go back to the parent.
  EXPECT_EQ(GetFocus(), nullptr);
}

// Another thread's window in front (the desktop, the phone): SetFocus on a window of a thread
// kept behind it activates nothing, so that the user's coming back still activates it.
TEST_F(InputTest, FocusFromBehindAnotherThreadsWindowActivatesNothing) {
  HWND mine = Make();
  HWND child = Make(mine);
  SetForegroundWindow(mine);
  WNDCLASSW c = {};
  // This class uses DefWindowProcW and not Recorder, so the second thread does not write to the
  // list, which has no lock.
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"other";
  ASSERT_NE(RegisterClassW(&c), 0);
  struct Other { HANDLE made, done; HWND window; } o{CreateEventW(nullptr, FALSE, FALSE, nullptr),
                                                     CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr};
  HANDLE th = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    Other* o = static_cast<Other*>(p);
    // A window belongs to the thread that creates it, so the thread makes its own and then stays
    // waiting, since it also has to be the one that destroys it.
    o->window = CreateWindowExW(0, u"other", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(o->window);
    SetEvent(o->made);
    WaitForSingleObject(o->done, INFINITE);
    DestroyWindow(o->window);
    return 0;
  }, &o, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(o.made, 5000), WAIT_OBJECT_0);
  // Delivers what the switch left for this thread's windows, so that the clear below drops it.
  Pump();
  ASSERT_EQ(GetForegroundWindow(), o.window);
  seen.clear();
  // The top-level window and its child are both tried, as either could bring mine forward.
  for (HWND target : {mine, child}) {
    EXPECT_EQ(SetFocus(target), nullptr);
    EXPECT_EQ(GetForegroundWindow(), o.window);
    // The focus is still the other thread's window, which tells a SetFocus without effect from one
    // that cleared the focus.
    EXPECT_EQ(GetFocus(), o.window);
  }
  // Queued messages have to be dispatched first, or the empty list would prove nothing.
  Pump();
  EXPECT_TRUE(MessagesOf(mine).empty()) << "the window behind was told of a change";
  // The user brings it back: it is activated and takes the focus.
  SetForegroundWindow(mine);
  Pump();
  // WM_ACTIVATE must be here: had the earlier SetFocus calls already marked mine as active, this
  // switch would bring no activation.
  EXPECT_EQ(MessagesOf(mine), (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
  EXPECT_EQ(GetFocus(), mine);
  // In front, its thread moves the focus as before.
  EXPECT_EQ(SetFocus(child), mine);
  EXPECT_EQ(GetFocus(), child);
  SetEvent(o.done);
  // The thread uses the struct on this stack frame and its two events, so it has to end before the
  // handles are closed and the frame goes.
  WaitForSingleObject(th, INFINITE);
  for (HANDLE h : {th, o.made, o.done}) CloseHandle(h);
}

TEST_F(InputTest, TheDesktopTakesTheForegroundWhenAsked) {
  HWND app = Make();
  SetForegroundWindow(app);
  HWND desktop = WinceDesktopCreate();
  // A second call makes no second desktop; it answers with the first.
  EXPECT_EQ(WinceDesktopCreate(), desktop);
  EXPECT_EQ(FindWindowW(u"DesktopExplorerWindow", nullptr), desktop);
  EXPECT_EQ(GetForegroundWindow(), app);  // made below everything
  // The handle has its lowest bit set, as Windows Mobile programs pass it to bring owned windows
  // along. The layer must find the desktop in spite of that bit.
  SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(desktop) | 1));
  EXPECT_EQ(GetForegroundWindow(), desktop);
  EXPECT_EQ(GetFocus(), desktop);
}

TEST_F(InputTest, RedrawingNowSendsAPaint) {
  HWND w = Make();
  seen.clear();
  EXPECT_TRUE(RedrawWindow(w, nullptr, nullptr, 0x187));
  EXPECT_TRUE(RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE));  // later: nothing now
  EXPECT_TRUE(RedrawWindow(nullptr, nullptr, nullptr, 0x187));
  // Exactly one paint for three calls: the first paints before it returns, the second leaves its
  // paint for later and nothing is pumped, and the null window adds none for w.
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_PAINT}));
  // A null window is accepted, but a handle that names no window makes the call fail.
  EXPECT_FALSE(RedrawWindow(reinterpret_cast<HWND>(uintptr_t{0x999990}), nullptr, nullptr, 0x187));
}

TEST_F(InputTest, TheWorkAreaLeavesTheBars) {
  WinceSetScreen(240, 320);
  RECT r = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0));
  EXPECT_EQ(r.top, 26);
  // The bars take 26 pixels at each end of the 320 lines: 320 - 26 = 294.
  EXPECT_EQ(r.bottom, 294);
  // An area set by hand replaces the computed one, so the bottom becomes 300.
  WinceSetWorkArea(RECT{0, 0, 240, 300});
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0));
  EXPECT_EQ(r.bottom, 300);
  EXPECT_FALSE(SystemParametersInfoW(0x1234, 0, &r, 0));
}

TEST_F(InputTest, AHotKeyTakesItsKey) {
  HWND w = Make();
  SetForegroundWindow(w);
  ASSERT_TRUE(RegisterHotKey(w, 0x5B, MOD_WIN, VK_LWIN));
  HWND other = Make();
  // The refusal goes by the key and its modifiers: another window and another id do not help while
  // the pair is taken.
  EXPECT_FALSE(RegisterHotKey(other, 1, MOD_WIN, VK_LWIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_EQ(WinceHotKeyWindow(VK_LWIN), w);
  seen.clear();
  WinceKeyPress(VK_LWIN, TRUE);
  WinceKeyPress(VK_LWIN, FALSE);
  WinceKeyPress('A', TRUE);
  Pump();
  // Three key events give two messages. The press of the hot key becomes WM_HOTKEY, its release
  // reaches no window, and 'A' passes as usual.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_HOTKEY));
  EXPECT_EQ(seen[0].wparam, 0x5Bu);
  // The modifiers are in the low word and the key in the high word: 0x8 | 0x5B << 16 = 0x5B0008.
  // The id travels in wParam.
  EXPECT_EQ(seen[0].lparam, static_cast<LPARAM>(MOD_WIN | (VK_LWIN << 16)));
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(seen[1].wparam, static_cast<WPARAM>('A'));
  ASSERT_TRUE(UnregisterHotKey(w, 0x5B));
  // The first call removed the id, so a second one finds nothing and fails.
  EXPECT_FALSE(UnregisterHotKey(w, 0x5B));
  // Without the hot key the Windows keys reach the focus window as any key does.
  for (UINT vk : {VK_LWIN, VK_RWIN}) {
    seen.clear();
    keybd_event(static_cast<BYTE>(vk), 0, 0, 0);
    keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_KEYUP, 0);
    Pump();
    // Two messages and no WM_HOTKEY show that the key is free again.
    ASSERT_EQ(seen.size(), 2u) << vk;
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(vk));
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(seen[1].wparam, static_cast<WPARAM>(vk));
  }
}

// The shell brings the phone forward for the Talk key once the window in front has handled
// the key's release: the window gets the press and the release while it is still in front.
TEST_F(InputTest, TheTalkKeysPhoneComesAfterTheWindowHandledTheKey) {
  HWND w = Make();
  SetForegroundWindow(w);
  seen.clear();
  WinceKeyPress(VK_TTALK, TRUE);
  WinceKeyPress(VK_TTALK, FALSE);
  // Nothing has been pumped yet, so w has not handled the release and the phone window does not
  // exist.
  EXPECT_EQ(WincePhoneWindow(), nullptr) << "the shell waits for the window";
  EXPECT_EQ(GetForegroundWindow(), w);
  Pump();
  // The order is the point of the test: WM_KEYUP comes before w is deactivated and loses the
  // focus.
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_ACTIVATE, WM_KILLFOCUS}));
  ASSERT_NE(WincePhoneWindow(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), WincePhoneWindow());
  // Another key's release brings nothing forward.
  SetForegroundWindow(w);
  seen.clear();
  WinceKeyPress('A', TRUE);
  WinceKeyPress('A', FALSE);
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(GetForegroundWindow(), w);
}

// In the phone the release of End or of the back key brings back the window the phone came in
// front of; their presses, and other keys, do nothing there.
TEST_F(InputTest, EndOrBackInThePhoneBringsBackTheWindowBehindIt) {
  for (UINT back : {UINT{VK_TEND}, UINT{VK_ESCAPE}}) {
    // The second window is created last but never brought forward. It must stay untouched, because
    // the phone returns to the window it covered, not to the newest.
    HWND w = Make(), other = Make();
    SetForegroundWindow(w);
    WinceKeyPress(VK_TTALK, TRUE);
    WinceKeyPress(VK_TTALK, FALSE);
    Pump();
    HWND phone = WincePhoneWindow();
    ASSERT_NE(phone, nullptr);
    ASSERT_EQ(GetForegroundWindow(), phone);
    EXPECT_TRUE(WincePhoneInFront());
    WinceKeyPress('A', TRUE);
    WinceKeyPress('A', FALSE);
    WinceKeyPress(back, TRUE);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), phone) << "a press brings nothing back";
    // Cleared between press and release, so that what follows is due to the release alone.
    seen.clear();
    WinceKeyPress(back, FALSE);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), w) << std::hex << back;
    EXPECT_FALSE(WincePhoneInFront());
    // No key message is in the list: w comes back through the release but does not see it.
    EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS})) << "the key stays the phone's";
    EXPECT_TRUE(MessagesOf(other).empty());
    DestroyWindow(w);
    DestroyWindow(other);
  }
}

// The stylus: the left button's messages at the focus window, the point in lParam, kept on the
// screen as it is turned now.
TEST_F(InputTest, TheStylusReachesTheFocusWindowOnTheTurnedScreen) {
  WinceTouch(WinceTouchPhase::Down, 1, 1);  // no focus: nowhere
  HWND w = Make();
  SetForegroundWindow(w);
  Pump();
  seen.clear();
  // A touch as it is fed in (turn of the screen, phase, point) and the message expected from it
  // (kind, button state, point after clamping).
  struct Row {
    DWORD turn;
    WinceTouchPhase phase;
    int x, y;
    UINT message;
    // MK_LBUTTON while the button is held, and 0 for the release, as the button is already up
    // then.
    WPARAM keys;
    int at_x, at_y;
  } rows[] = {
      {DMDO_0, WinceTouchPhase::Down, 20, 30, WM_LBUTTONDOWN, MK_LBUTTON, 20, 30},
      {DMDO_0, WinceTouchPhase::Move, 239, 319, WM_MOUSEMOVE, MK_LBUTTON, 239, 319},
      {DMDO_0, WinceTouchPhase::Move, 300, -5, WM_MOUSEMOVE, MK_LBUTTON, 239, 0},
      {DMDO_0, WinceTouchPhase::Up, 2047, 2047, WM_LBUTTONUP, 0, 239, 319},
      // Turned, the screen is 320 across and 240 down.
      {DMDO_90, WinceTouchPhase::Down, 300, 10, WM_LBUTTONDOWN, MK_LBUTTON, 300, 10},
      {DMDO_90, WinceTouchPhase::Up, 2047, 2047, WM_LBUTTONUP, 0, 319, 239},
      {DMDO_270, WinceTouchPhase::Down, 319, 239, WM_LBUTTONDOWN, MK_LBUTTON, 319, 239},
  };
  for (const Row& r : rows) {
    WincePanelOrient(r.turn);
    WinceTouch(r.phase, r.x, r.y);
    Pump();
    ASSERT_FALSE(seen.empty()) << r.x << "," << r.y;
    // The list is not cleared between rows, so the last entry is the one this touch caused.
    const Seen& m = seen.back();
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.message, r.message);
    EXPECT_EQ(m.wparam, r.keys);
    // x is in the low word and y in the high word. Points off the screen are clamped first: 300,-5
    // on 240 by 320 becomes 239,0, and 2047,2047 on the turned screen becomes 319,239.
    EXPECT_EQ(m.lparam, static_cast<LPARAM>(r.at_x | r.at_y << 16)) << r.x << "," << r.y << " turn " << r.turn;
  }
  // The last row leaves the screen at DMDO_270, so the turn is put back.
  WincePanelOrient(DMDO_0);
}

TEST_F(InputTest, TheKeyboardSwitchStopsHardwareKeysOnly) {
  HWND w = Make();
  SetForegroundWindow(w);
  // The call answers with the state before it: TRUE here, and FALSE when the keyboard is switched
  // on again below.
  EXPECT_TRUE(EnableHardwareKeyboard(FALSE));
  EXPECT_FALSE(WinceHardwareKeyboardEnabled());
  seen.clear();
  WinceKeyPress('A', TRUE);
  keybd_event('B', 0, 0, 0);
  keybd_event('B', 0, KEYEVENTF_KEYUP, 0);
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  // The first message is from 'B': the hardware 'A' was dropped, not held back for later.
  EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>('B'));
  EXPECT_FALSE(EnableHardwareKeyboard(TRUE));
  EXPECT_TRUE(WinceHardwareKeyboardEnabled());
  // The calls are logged in order, with their arguments.
  std::vector<std::string> names;
  for (int i = 0; i < WinceCallCount(); ++i) {
    std::string n = WinceCallAt(i).name;
    // Other calls are logged as well, so just the two names of interest are kept, in their order.
    if (n == "EnableHardwareKeyboard" || n == "keybd_event") names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"EnableHardwareKeyboard", "keybd_event", "keybd_event",
                                             "EnableHardwareKeyboard"}));
}

TEST_F(InputTest, TheInputMethodsKeyAndComposition) {
  HWND w = Make();
  SetForegroundWindow(w);
  seen.clear();
  WinceImeKey('Q');
  WinceImeComposition(TRUE);
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_IME_STARTCOMPOSITION}));
  // The window sees VK_PROCESSKEY in place of the key. The real one, 'Q', has to be asked for with
  // ImmGetVirtualKey.
  EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(VK_PROCESSKEY));
  EXPECT_EQ(ImmGetVirtualKey(w), static_cast<UINT>('Q'));
  HIMC c = ImmGetContext(w);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(ImmSetOpenStatus(c, TRUE));
  EXPECT_TRUE(WinceImeOpen());
  // Cancelling the composition string ends the composition.
  seen.clear();
  // Needs the composition started above; the window hears of its end when the queue is pumped.
  EXPECT_TRUE(ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_IME_ENDCOMPOSITION}));
  EXPECT_TRUE(ImmSetOpenStatus(c, FALSE));
  EXPECT_FALSE(ImmGetOpenStatus(c));
  EXPECT_TRUE(ImmReleaseContext(w, c));
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
}

TEST_F(InputTest, TheInputPanel) {
  // The panel starts out shown, so that SIPF_OFF has something to change.
  WinceSetSipShown(TRUE);
  CLSID current = {};
  ASSERT_TRUE(SipGetCurrentIM(&current));
  // The struct was zeroed above, so a value other than 0 shows that the call filled it in.
  EXPECT_NE(current.Data1, 0u);
  EXPECT_TRUE(SipShowIM(SIPF_OFF));
  EXPECT_FALSE(WinceSipShown());
  EXPECT_TRUE(SipShowIM(SIPF_ON));
  EXPECT_TRUE(WinceSipShown());
}

}  // namespace

// The names the host reads keys and the pointer by carry the numbers a device sends.
TEST(InputNamesTest, KeyAndPointerNamesHaveTheDevicesNumbers) {
  struct Row {
    const char* name;
    UINT value;
    UINT expected;
  };
  // Some keys share a number: VK_THOME is 0x5B like VK_LWIN, and VK_TBACK is 0x1B like VK_ESCAPE,
  // which is why the phone test can press VK_ESCAPE as the back key.
  const Row rows[] = {
      {"VK_TSOFT1", VK_TSOFT1, 0x70},         {"VK_TSOFT2", VK_TSOFT2, 0x71},
      {"VK_TTALK", VK_TTALK, 0x72},           {"VK_TEND", VK_TEND, 0x73},
      {"VK_TVOLUMEUP", VK_TVOLUMEUP, 0x75},   {"VK_TVOLUMEDOWN", VK_TVOLUMEDOWN, 0x76},
      {"VK_TSTAR", VK_TSTAR, 0x77},           {"VK_TPOUND", VK_TPOUND, 0x78},
      {"VK_TRECORD", VK_TRECORD, 0x79},       {"VK_THOME", VK_THOME, 0x5B},
      {"VK_TBACK", VK_TBACK, 0x1B},           {"VK_TACTION", VK_TACTION, 0x0D},
      {"VK_TLEFT", VK_TLEFT, 0x25},           {"VK_TUP", VK_TUP, 0x26},
      {"VK_TRIGHT", VK_TRIGHT, 0x27},         {"VK_TDOWN", VK_TDOWN, 0x28},
      {"VK_T0", VK_T0, '0'},                  {"VK_DPAD", VK_DPAD, 0x84},
      {"VK_ACTION", VK_ACTION, 0x86},         {"VK_APP1", VK_APP1, 0xC1},
      {"VK_APP6", VK_APP6, 0xC6},             {"VK_NUMPAD0", VK_NUMPAD0, 0x60},
      {"VK_CONVERT", VK_CONVERT, 0x1C},       {"VK_MULTIPLY", VK_MULTIPLY, 0x6A},
      {"WM_MOUSEMOVE", WM_MOUSEMOVE, 0x0200}, {"WM_LBUTTONDOWN", WM_LBUTTONDOWN, 0x0201},
      {"WM_LBUTTONUP", WM_LBUTTONUP, 0x0202}, {"WM_LBUTTONDBLCLK", WM_LBUTTONDBLCLK, 0x0203},
      {"SHFS_HIDETASKBAR", SHFS_HIDETASKBAR, 0x02}, {"SHFS_HIDESIPBUTTON", SHFS_HIDESIPBUTTON, 0x08},
      {"SHFS_HIDESTARTICON", SHFS_HIDESTARTICON, 0x20},
  };
  for (const Row& row : rows) EXPECT_EQ(row.value, row.expected) << row.name;
}
