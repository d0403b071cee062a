// Window classes, windows, z-order and activation, window longs, the menu bar and full screen.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Exercises the window calls through what a program can observe: return values, last errors,
// enumeration order and the messages that reach a window procedure. The fixture registers a class
// whose procedure, Recorder, appends each message to the shared list before answering it; tests
// then pick out one kind of message with SeenOf and check its count, order and parameters. A
// second shared value, create_answer, decides whether a creation goes through. SetUp resets both,
// so counts start from zero in each test and include the messages of the windows the test itself
// creates.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::mutex seen_lock;
std::vector<Seen> seen;
// Recorder's answer to WM_CREATE: 0 lets the creation go on, -1 makes it fail and destroys the
// window.
LRESULT create_answer = 0;

// Hands back copies in arrival order, so a result stays as it was when later calls add more
// messages.
std::vector<Seen> SeenOf(UINT message) {
  std::lock_guard<std::mutex> g(seen_lock);
  std::vector<Seen> out;
  for (const Seen& s : seen) {
    if (s.message == message) out.push_back(s);
  }
  return out;
}

LRESULT Recorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  {
    // The lock covers only the append. DefWindowProcW below can send further messages that
    // re-enter this procedure on the same thread, and a std::mutex must not be locked twice by one
    // thread.
    std::lock_guard<std::mutex> g(seen_lock);
    seen.push_back(Seen{w, m, wp, lp});
  }
  if (m == WM_CREATE) {
    const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
    // The creation record is valid only while the message is handled, so it is read here and not
    // later through the recorded lparam. Each window of this class therefore has to be titled
    // "Title".
    EXPECT_EQ(std::u16string(cs->lpszName), u"Title");
    return create_answer;
  }
  // The default handling must run: WM_SIZE is expected to come from its answer to
  // WM_WINDOWPOSCHANGED.
  return DefWindowProcW(w, m, wp, lp);
}

class WindowsTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    seen.clear();
    create_answer = 0;
    WNDCLASSW c{};
    c.lpfnWndProc = Recorder;
    // Room for two 4-byte longs, at offsets 0 and 4; offset 8 is the first one out of range.
    c.cbWndExtra = 8;
    c.lpszClassName = u"n7qMainWndClass";
    ASSERT_NE(RegisterClassW(&c), 0);
  }
  HWND Make(DWORD style = WS_VISIBLE, HWND parent = nullptr) {
    return CreateWindowExW(0, u"n7qMainWndClass", u"Title", style, 0, 0, 240, 320, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
};

std::vector<HWND> ZOrder() {
  std::vector<HWND> order;
  // A lambda without captures is needed to pass as the plain callback, so the vector travels
  // through the LPARAM. Returning TRUE keeps the enumeration going, from the top window down.
  EnumWindows([](HWND w, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&order));
  return order;
}

TEST_F(WindowsTest, ClassesRegisterOnceAndGoOnlyWithoutWindows) {
  WNDCLASSW c{};
  c.lpfnWndProc = Recorder;
  c.lpszClassName = u"N7QMAINWNDCLASS";
  EXPECT_EQ(RegisterClassW(&c), 0) << "class names fold case";
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  HWND w = Make();
  ASSERT_NE(w, nullptr);
  // The class stays registered while w exists; the same call succeeds once w is destroyed.
  EXPECT_FALSE(UnregisterClassW(u"n7qMainWndClass", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassW(u"n7qMainWndClass", nullptr));
  EXPECT_FALSE(UnregisterClassW(u"n7qMainWndClass", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_EQ(Make(), nullptr);
}

TEST_F(WindowsTest, CreationRunsWmCreateAndItsRefusalDestroys) {
  HWND w = Make();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SeenOf(WM_CREATE).size(), 1u);
  EXPECT_TRUE(IsWindowVisible(w));
  create_answer = -1;
  EXPECT_EQ(Make(), nullptr);
  ASSERT_EQ(SeenOf(WM_CREATE).size(), 2u);
  // Make returned null, so the recorded WM_CREATE is the only source of the refused window's
  // handle. Index 0 belongs to w, index 1 to the refused one.
  HWND refused = SeenOf(WM_CREATE)[1].window;
  EXPECT_EQ(SeenOf(WM_DESTROY).size(), 1u);
  EXPECT_FALSE(IsWindow(refused));
  EXPECT_EQ(ZOrder(), std::vector<HWND>{w});
}

TEST_F(WindowsTest, FindWindowTakesTheTopOfTheZOrderAndFoldsCase) {
  // Declarators are initialized from left to right, so a is created first and b ends up above it.
  HWND a = Make(), b = Make();
  EXPECT_EQ(ZOrder(), (std::vector<HWND>{b, a})) << "new windows go on top";
  EXPECT_EQ(FindWindowW(u"N7QMAINWNDCLASS", nullptr), b);
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(ZOrder(), (std::vector<HWND>{a, b}));
  EXPECT_EQ(FindWindowW(u"n7qmainwndclass", u"title"), a);
  EXPECT_EQ(FindWindowW(u"DesktopExplorerWindow", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Other"), nullptr);
}

TEST_F(WindowsTest, TheForegroundMovesWithActivationMessagesInOrder) {
  HWND a = Make(), b = Make();
  ASSERT_TRUE(SetForegroundWindow(a));
  ASSERT_TRUE(SetForegroundWindow(b));
  std::vector<Seen> act = SeenOf(WM_ACTIVATE);
  // Two calls give three messages: a has no predecessor to deactivate, since creating the windows
  // activated neither, while the move to b produces a pair.
  ASSERT_EQ(act.size(), 3u);
  EXPECT_EQ(act[0].window, a);
  EXPECT_EQ(act[0].wparam, WPARAM{WA_ACTIVE});
  EXPECT_EQ(act[1].window, a) << "the old window hears first";
  EXPECT_EQ(act[1].wparam, WPARAM{WA_INACTIVE});
  EXPECT_EQ(act[2].window, b);
  EXPECT_EQ(act[2].wparam, WPARAM{WA_ACTIVE});
  // An activation's lparam names the window that loses it.
  EXPECT_EQ(act[2].lparam, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(a) | 1)))
      << "the low bit asks for the owned windows too";
  EXPECT_EQ(GetForegroundWindow(), a);
  // Hiding the foreground window hands the foreground to the next visible one.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), b);
  // ShowWindow returns the earlier visibility, not success, so FALSE is right here although the
  // window does appear.
  EXPECT_FALSE(ShowWindow(a, SW_SHOW)) << "it was hidden";
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(ZOrder()[0], a);
}

TEST_F(WindowsTest, OnlyTheOwningThreadDestroysAWindow) {
  HWND w = Make();
  // Starts with the opposite of the expected result, so a thread that stored nothing would fail
  // the checks.
  struct Try { HWND w; BOOL ok; DWORD error; } t{w, TRUE, 0};
  HANDLE th = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    Try* t = static_cast<Try*>(p);
    t->ok = DestroyWindow(t->w);
    // The last error belongs to the calling thread and has to be fetched before this thread ends.
    t->error = GetLastError();
    return 0;
  }, &t, 0, nullptr);
  // The thread writes into t on this stack, so it must have ended before t is read or goes out of
  // scope.
  WaitForSingleObject(th, INFINITE);
  CloseHandle(th);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(WindowsTest, ChildrenGoWithTheirParent) {
  HWND parent = Make();
  HWND child = Make(WS_CHILD | WS_VISIBLE, parent);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(IsChild(parent, child));
  EXPECT_FALSE(IsChild(child, parent));
  EXPECT_EQ(ZOrder(), std::vector<HWND>{parent}) << "children are not top-level";
  EXPECT_EQ(Make(WS_CHILD, nullptr), nullptr) << "a child needs its parent";
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(child));
  std::vector<Seen> destroyed = SeenOf(WM_DESTROY);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[0].window, parent) << "the parent hears first";
  EXPECT_EQ(destroyed[1].window, child);
}

TEST_F(WindowsTest, WindowLongsHoldTheirWords) {
  HWND w = Make(WS_VISIBLE | WS_CLIPCHILDREN);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), DWORD{WS_VISIBLE | WS_CLIPCHILDREN});
  // SetWindowLongW returns the previous value, which is 0 in a new window.
  EXPECT_EQ(SetWindowLongW(w, GWL_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongW(w, GWL_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongW(w, 4, 77), 0);
  EXPECT_EQ(GetWindowLongW(w, 4), 77);
  // A result of 0 could also be a stored zero; clearing the error first makes the code checked
  // below proof of a failure.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongW(w, 8), 0) << "past the 8 extra bytes";
  EXPECT_EQ(GetLastError(), 1413u);
  // A LONG has 32 bits, so on a host with wider pointers only the low part of the address is
  // compared.
  EXPECT_EQ(GetWindowLongW(w, GWL_WNDPROC), static_cast<LONG>(reinterpret_cast<intptr_t>(&Recorder)));
}

TEST_F(WindowsTest, MovingAWindowTellsItsNewSizeThroughTheDefault) {
  HWND w = Make();
  // SWP_NOMOVE makes the call ignore the position given; only the size changes, from 240x320 to
  // 320x240.
  ASSERT_TRUE(SetWindowPos(w, HWND_TOP, 0, 0, 320, 240, SWP_NOMOVE));
  ASSERT_EQ(SeenOf(WM_WINDOWPOSCHANGED).size(), 1u);
  std::vector<Seen> sizes = SeenOf(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  // Width sits in the low word and height in the high word: 320 is 0x140 and 240 is 0xF0, giving
  // 0x00F00140.
  EXPECT_EQ(sizes[0].lparam, static_cast<LPARAM>(320 | (240 << 16)));
  EXPECT_TRUE(SeenOf(WM_MOVE).empty());
  RECT r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 240);
}

TEST_F(WindowsTest, ScreenMetricsAreTheDevicesScreen) {
  WinceSetScreen(480, 640);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
}

TEST_F(WindowsTest, TheMenuBarTakesKeyOverridesAndGoesWithItsWindow) {
  HWND w = Make();
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = w;
  bar.nToolBarId = 102;
  bar.hInstRes = GetModuleHandleW(nullptr);
  ASSERT_TRUE(SHCreateMenuBar(&bar));
  ASSERT_NE(bar.hwndMB, nullptr);
  EXPECT_EQ(SHFindMenuBar(w), bar.hwndMB);
  EXPECT_EQ(GetParent(bar.hwndMB), w) << "its owner";
  // Mask 3 (no default, notify), value 1 (no default only).
  EXPECT_EQ(SendMessageW(bar.hwndMB, SHCMBM_OVERRIDEKEY, VK_TVOLUMEUP, 0x00010003), TRUE);
  EXPECT_EQ(WinceMenuBarKeyOverride(bar.hwndMB, VK_TVOLUMEUP), DWORD{SHMBOF_NODEFAULT});
  SendMessageW(bar.hwndMB, SHCMBM_OVERRIDEKEY, VK_TVOLUMEUP, 0x00020002);  // notify on, the rest kept
  // Only bits in the low-word mask change: (1 & ~2) | 2 = 3, so the bit set by the first message
  // survives.
  EXPECT_EQ(WinceMenuBarKeyOverride(bar.hwndMB, VK_TVOLUMEUP), DWORD{SHMBOF_NODEFAULT | SHMBOF_NOTIFY});
  EXPECT_EQ(WinceMenuBarKeyOverride(bar.hwndMB, VK_TBACK), 0u);
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(bar.hwndMB));
}

TEST_F(WindowsTest, TheMenuBarRecordMustBeWhole) {
  HWND w = Make();
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar - 4;
  bar.hwndParent = w;
  EXPECT_FALSE(SHCreateMenuBar(&bar));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // With the size now right, the parent, which is no window, is the only reason left to refuse.
  bar.cbSize = sizeof bar;
  bar.hwndParent = reinterpret_cast<HWND>(0x1234);
  EXPECT_FALSE(SHCreateMenuBar(&bar));
  EXPECT_EQ(SHFindMenuBar(w), nullptr);
}

TEST_F(WindowsTest, FullScreenHidesAndShowsTheShellParts) {
  HWND w = Make();
  ASSERT_TRUE(SHFullScreen(w, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
  WinceShellState s = WinceShell();
  EXPECT_FALSE(s.taskbar_shown);
  EXPECT_FALSE(s.sip_button_shown);
  EXPECT_FALSE(s.start_icon_shown);
  ASSERT_TRUE(SHFullScreen(w, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON));
  s = WinceShell();
  EXPECT_TRUE(s.taskbar_shown);
  EXPECT_FALSE(s.sip_button_shown) << "left as it was";
  EXPECT_TRUE(s.start_icon_shown);
  // Showing and hiding the same part in one call is contradictory and refused as a whole.
  EXPECT_FALSE(SHFullScreen(w, SHFS_SHOWTASKBAR | SHFS_HIDETASKBAR));
  EXPECT_FALSE(SHFullScreen(nullptr, SHFS_HIDETASKBAR));
  // Neither refused call may have touched the state, so the taskbar is still shown.
  EXPECT_TRUE(WinceShell().taskbar_shown);
}

}  // namespace
