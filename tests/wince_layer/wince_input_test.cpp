// Focus following activation, the desktop window, redrawing and the work area; hot keys,
// synthesised keys and the hardware keyboard switch; the input method and the input panel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

struct Seen {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Seen> seen;

LRESULT Recorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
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
    ASSERT_NE(RegisterClassW(&c), 0);
  }
  HWND Make(HWND parent = nullptr) {
    DWORD style = WS_VISIBLE | (parent != nullptr ? DWORD{WS_CHILD} : DWORD{0});
    return CreateWindowExW(0, u"rec", u"", style, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  }
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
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
  EXPECT_EQ(seen[0].window, a);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_ACTIVATE));
  EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(WA_INACTIVE));
  EXPECT_EQ(seen[1].window, b);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_ACTIVATE));
  EXPECT_EQ(seen[2].window, a);
  EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_KILLFOCUS));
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
  EXPECT_EQ(SetFocus(child), top);
  EXPECT_EQ(GetForegroundWindow(), top);
  EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_KILLFOCUS}));
  EXPECT_EQ(seen[0].wparam, reinterpret_cast<WPARAM>(child));
  DestroyWindow(child);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(InputTest, TheDesktopTakesTheForegroundWhenAsked) {
  HWND app = Make();
  SetForegroundWindow(app);
  HWND desktop = WinceDesktopCreate();
  EXPECT_EQ(WinceDesktopCreate(), desktop);
  EXPECT_EQ(FindWindowW(u"DesktopExplorerWindow", nullptr), desktop);
  EXPECT_EQ(GetForegroundWindow(), app);  // made below everything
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
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_PAINT}));
  EXPECT_FALSE(RedrawWindow(reinterpret_cast<HWND>(uintptr_t{0x999990}), nullptr, nullptr, 0x187));
}

TEST_F(InputTest, TheWorkAreaLeavesTheBars) {
  WinceSetScreen(240, 320);
  RECT r = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0));
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.bottom, 294);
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
  EXPECT_FALSE(RegisterHotKey(other, 1, MOD_WIN, VK_LWIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_EQ(WinceHotKeyWindow(VK_LWIN), w);
  seen.clear();
  WinceKeyPress(VK_LWIN, TRUE);
  WinceKeyPress(VK_LWIN, FALSE);
  WinceKeyPress('A', TRUE);
  Pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_HOTKEY));
  EXPECT_EQ(seen[0].wparam, 0x5Bu);
  EXPECT_EQ(seen[0].lparam, static_cast<LPARAM>(MOD_WIN | (VK_LWIN << 16)));
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(seen[1].wparam, static_cast<WPARAM>('A'));
  ASSERT_TRUE(UnregisterHotKey(w, 0x5B));
  EXPECT_FALSE(UnregisterHotKey(w, 0x5B));
  // Without the hot key the Windows key is the shell's: no message.
  seen.clear();
  keybd_event(VK_LWIN, 0, 0, 0);
  keybd_event(VK_LWIN, 0, KEYEVENTF_KEYUP, 0);
  Pump();
  EXPECT_TRUE(seen.empty());
}

// The Talk key's release reaches the window in front, then the phone's window takes the front
// (the window hears it is inactive); bringing the program's window back activates it again.
TEST_F(InputTest, TheTalkKeyBringsThePhoneForward) {
  HWND w = Make();
  SetForegroundWindow(w);
  seen.clear();
  WinceKeyPress(0x72, TRUE);
  EXPECT_EQ(WincePhoneWindow(), nullptr) << "the press is the window's alone";
  WinceKeyPress(0x72, FALSE);
  HWND phone = WincePhoneWindow();
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(GetForegroundWindow(), phone);
  EXPECT_EQ(GetFocus(), phone);
  WCHAR name[16];
  GetClassNameW(phone, name, 16);
  EXPECT_EQ(std::u16string(name), u"PhoneWindow");
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(WA_INACTIVE));
  seen.clear();
  SetForegroundWindow(w);
  EXPECT_EQ(GetForegroundWindow(), w);
  ASSERT_FALSE(MessagesOf(w).empty());
  EXPECT_EQ(MessagesOf(w)[0], static_cast<UINT>(WM_ACTIVATE)) << "back in front, it hears it is active";
  // A second Talk brings the same phone window.
  WinceKeyPress(0x72, FALSE);
  EXPECT_EQ(GetForegroundWindow(), phone);
}

// Other keys stay with the window, and a menu bar that takes the Talk key from the shell
// keeps the phone away.
TEST_F(InputTest, OnlyAnUnclaimedTalkKeyGoesToThePhone) {
  HWND w = Make();
  SetForegroundWindow(w);
  WinceKeyPress(0x73, FALSE);
  WinceKeyPress(0x71, FALSE);
  EXPECT_EQ(GetForegroundWindow(), w);
  Pump();
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof(bar);
  bar.hwndParent = w;
  ASSERT_TRUE(SHCreateMenuBar(&bar));
  SetForegroundWindow(w);
  SendMessageW(bar.hwndMB, SHCMBM_OVERRIDEKEY, 0x72, (SHMBOF_NODEFAULT << 16) | SHMBOF_NODEFAULT);
  seen.clear();
  WinceKeyPress(0x72, TRUE);
  WinceKeyPress(0x72, FALSE);
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(WincePhoneWindow(), nullptr);
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  // Handing the key back to the shell lets the phone come.
  SendMessageW(bar.hwndMB, SHCMBM_OVERRIDEKEY, 0x72, SHMBOF_NODEFAULT);
  WinceKeyPress(0x72, FALSE);
  EXPECT_NE(WincePhoneWindow(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), WincePhoneWindow());
}

TEST_F(InputTest, TheKeyboardSwitchStopsHardwareKeysOnly) {
  HWND w = Make();
  SetForegroundWindow(w);
  EXPECT_TRUE(EnableHardwareKeyboard(FALSE));
  EXPECT_FALSE(WinceHardwareKeyboardEnabled());
  seen.clear();
  WinceKeyPress('A', TRUE);
  keybd_event('B', 0, 0, 0);
  keybd_event('B', 0, KEYEVENTF_KEYUP, 0);
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>('B'));
  EXPECT_FALSE(EnableHardwareKeyboard(TRUE));
  EXPECT_TRUE(WinceHardwareKeyboardEnabled());
  // The calls are logged in order, with their arguments.
  std::vector<std::string> names;
  for (int i = 0; i < WinceCallCount(); ++i) {
    std::string n = WinceCallAt(i).name;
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
  EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(VK_PROCESSKEY));
  EXPECT_EQ(ImmGetVirtualKey(w), static_cast<UINT>('Q'));
  HIMC c = ImmGetContext(w);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(ImmSetOpenStatus(c, TRUE));
  EXPECT_TRUE(WinceImeOpen());
  // Cancelling the composition string ends the composition.
  seen.clear();
  EXPECT_TRUE(ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  Pump();
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_IME_ENDCOMPOSITION}));
  EXPECT_TRUE(ImmSetOpenStatus(c, FALSE));
  EXPECT_FALSE(ImmGetOpenStatus(c));
  EXPECT_TRUE(ImmReleaseContext(w, c));
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
}

TEST_F(InputTest, TheInputPanel) {
  WinceSetSipShown(TRUE);
  CLSID current = {};
  ASSERT_TRUE(SipGetCurrentIM(&current));
  EXPECT_NE(current.Data1, 0u);
  EXPECT_TRUE(SipShowIM(SIPF_OFF));
  EXPECT_FALSE(WinceSipShown());
  EXPECT_TRUE(SipShowIM(SIPF_ON));
  EXPECT_TRUE(WinceSipShown());
}

}  // namespace
