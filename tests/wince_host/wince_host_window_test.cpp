// The main window: what its creation asks of the system, in order, what it leaves behind
// (full screen, the three keys the shell no longer takes, the menu bar out of sight), its
// refusals, and its going.

#include <gtest/gtest.h>

#include <string>

#include "host/host_platform.h"
#include "host_fixture.h"
#include "wince_api.h"
#include "wince_control.h"

using namespace wce;

namespace {

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class WindowTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    WinceSetScreen(480, 640);
    // As WinMain leaves it.
    wcscpy(WinceEntryStateGet()->baseName, u"glidqHB");
    WinceEntryStateGet()->instanceIdentity = 1;
  }
};

TEST_F(WindowTest, CreationAsksInThisOrder) {
  ASSERT_EQ(HostPlatformInit(), 0);
  WinceEntryState* s = WinceEntryStateGet();
  HWND w = s->mainWindow;
  ASSERT_NE(w, nullptr);
  HWND bar = s->menuBar;
  ASSERT_NE(bar, nullptr);
  std::vector<LoggedCall> calls = CallsNamed({"RegisterClassW", "CreateWindowExW", "SHCreateMenuBar",
                                              "SHFindMenuBar", "SendMessageW", "SHFullScreen", "ShowWindow",
                                              "UpdateWindow"});
  // Sizes and moves the layer tells windows about are not the creation's own.
  std::erase_if(calls, [](const LoggedCall& c) { return c.name == "SendMessageW" && c.args[1] != SHCMBM_OVERRIDEKEY; });
  const uint32_t override_key = SHCMBM_OVERRIDEKEY, lparam = 0x00010003;
  std::vector<LoggedCall> expected = {
      {"RegisterClassW", {0x0200}},
      {"CreateWindowExW", {0, 0x12000000, 480, 640}},
      {"SHCreateMenuBar", {36, Word(w), 0, 102}},  // inside the creation, from WM_CREATE
      {"SHFindMenuBar", {Word(w)}},
      {"SendMessageW", {Word(bar), override_key, VK_TVOLUMEUP, lparam}},
      {"SHFindMenuBar", {Word(w)}},
      {"SendMessageW", {Word(bar), override_key, VK_TVOLUMEDOWN, lparam}},
      {"SHFindMenuBar", {Word(w)}},
      {"SendMessageW", {Word(bar), override_key, VK_TBACK, lparam}},
      {"SHFullScreen", {Word(w), 0x2A}},
      {"ShowWindow", {Word(w), SW_SHOW}},
      {"UpdateWindow", {Word(w)}},
  };
  EXPECT_EQ(calls, expected) << Describe(calls);

  // What the system holds afterwards.
  for (UINT key : {VK_TVOLUMEUP, VK_TVOLUMEDOWN, VK_TBACK}) {
    EXPECT_EQ(WinceMenuBarKeyOverride(bar, key), SHMBOF_NODEFAULT) << "key " << key;
  }
  WinceShellState shell = WinceShell();
  EXPECT_FALSE(shell.taskbar_shown);
  EXPECT_FALSE(shell.sip_button_shown);
  EXPECT_FALSE(shell.start_icon_shown);
  RECT r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 480);
  EXPECT_EQ(r.bottom, 640);
  ASSERT_TRUE(GetWindowRect(bar, &r));
  EXPECT_EQ(r.right - r.left, 0) << "the menu bar is moved out of sight";
  EXPECT_EQ(r.bottom - r.top, 0);
  EXPECT_EQ(GetWindowLongW(w, GWL_STYLE), 0x12000000);
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_TRUE(IsWindowVisible(w));
  WCHAR class_name[32];
  GetClassNameW(w, class_name, 32);
  EXPECT_EQ(std::u16string(class_name), u"n7qMainWndClass");
  EXPECT_EQ(FindWindowW(u"n7qMainWndClass", u"glidqHB"), w) << "the base name is the title";
  EXPECT_TRUE(Recorded().reports.empty());
}

TEST_F(WindowTest, TheWindowAnswersWithTheIdentity) {
  ASSERT_EQ(HostPlatformInit(), 0);
  HWND w = WinceEntryStateGet()->mainWindow;
  WinceEntryStateGet()->instanceIdentity = 0x3EC4D9D1u;
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeout(w, kInstanceMessage, 0, 0, SMTO_NORMAL, 200, &answer));
  EXPECT_EQ(answer, 0x3EC4D9D1u);
  EXPECT_EQ(SendMessageW(w, WM_USER + 5, 1, 2), 0) << "other messages go to the default";
}

TEST_F(WindowTest, ASecondCreationKeepsTheWindow) {
  ASSERT_EQ(CreateMainWindow(), 0);
  HWND w = WinceEntryStateGet()->mainWindow;
  // The window's power thread has asked for its notices and waits.
  ASSERT_TRUE(WaitUntil("the power thread to ask for notices and wait", [] {
    std::vector<LoggedCall> asked = CallsNamed({"RequestPowerNotifications", "WaitForSingleObject"});
    return asked.size() >= 2 && asked.front().name == "RequestPowerNotifications" &&
           asked.back().name == "WaitForSingleObject";
  }));
  int calls = WinceCallCount();
  EXPECT_EQ(CreateMainWindow(), 0);
  EXPECT_EQ(WinceEntryStateGet()->mainWindow, w);
  EXPECT_EQ(WinceCallCount(), calls) << "nothing is asked again";
}

struct RefusalRow {
  const char* call;
  int nth;
  int result;        // HostPlatformInit's
  bool has_window;   // afterwards
};
const RefusalRow kRefusals[] = {
    {"RegisterClassW", 1, 1, false},
    {"CreateWindowExW", 1, 1, false},
    // The window stands without a menu bar: the keys then have no bar to go to.
    {"SHCreateMenuBar", 1, 0, true},
};

TEST_F(WindowTest, RefusalTable) {
  for (const RefusalRow& row : kRefusals) {
    SCOPED_TRACE(row.call);
    TearDown();
    SetUp();
    WinceFailCall(row.call, row.nth, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(HostPlatformInit(), row.result);
    WinceEntryState* s = WinceEntryStateGet();
    EXPECT_EQ(s->mainWindow != nullptr, row.has_window);
    if (row.result == 0) {
      EXPECT_TRUE(Recorded().reports.empty());
      EXPECT_EQ(s->menuBar, nullptr);
      EXPECT_TRUE(CallsNamed({"SendMessageW"}).empty());
      EXPECT_EQ(CallsNamed({"SHFullScreen"}).size(), 1u);
      continue;
    }
    EXPECT_EQ(Recorded().reports, std::vector<std::string>{"Couldn't initialize window."});
    EXPECT_EQ(s->instanceIdentity, 0u);
    EXPECT_TRUE(CallsNamed({"SHFullScreen", "SHFindMenuBar"}).empty());
    // Undone: the class is gone, so that a later start can register it again.
    EXPECT_EQ(FindWindowW(u"n7qMainWndClass", nullptr), nullptr);
    EXPECT_EQ(CreateMainWindow(), 0);
  }
}

TEST_F(WindowTest, DestroyUndoesTheCreation) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"n7q_glidqHB");
  WinceEntryStateGet()->instanceMutex = mutex;
  ASSERT_EQ(HostPlatformInit(), 0);
  WinceEntryState* s = WinceEntryStateGet();
  HWND w = s->mainWindow, bar = s->menuBar;
  HostPlatformTerminate();
  EXPECT_EQ(s->mainWindow, nullptr);
  EXPECT_EQ(s->menuBar, nullptr);
  EXPECT_EQ(s->instanceIdentity, 0u) << "a starting instance no longer recognises this one";
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(bar));
  auto calls = CallsNamed({"ShowWindow", "DestroyWindow", "ReleaseMutex", "UnregisterClassW"});
  ASSERT_GE(calls.size(), 4u) << Describe(calls);
  EXPECT_EQ(calls[0], (LoggedCall{"ShowWindow", {Word(w), SW_SHOW}}));
  EXPECT_EQ(calls[1], (LoggedCall{"ShowWindow", {Word(w), SW_HIDE}}));
  EXPECT_EQ(calls.back().name, "UnregisterClassW");
  // The mutex is free for another thread (another instance), though its handle stays open.
  DWORD taken = 1;
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID m) -> DWORD {
    DWORD r = WaitForSingleObject(static_cast<HANDLE>(m), 0);
    if (r == WAIT_OBJECT_0) ReleaseMutex(static_cast<HANDLE>(m));
    return r;
  }, mutex, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  GetExitCodeThread(t, &taken);
  CloseHandle(t);
  EXPECT_EQ(taken, WAIT_OBJECT_0);
  // And the window can come again, with its menu bar.
  EXPECT_EQ(CreateMainWindow(), 0);
  EXPECT_NE(s->menuBar, nullptr);
}

}  // namespace
