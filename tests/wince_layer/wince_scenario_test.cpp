// The scripted user: steps in order after their delays on the layer's clock, and scripts
// it cannot read.

#include <gtest/gtest.h>

#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

std::vector<UINT> got;

LRESULT App(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ACTIVATE || m == WM_KEYDOWN || m == WM_KEYUP || m == 0x201 || m == 0x202 || m == WM_CLOSE ||
      m == WM_HOTKEY) {
    got.push_back(m == WM_ACTIVATE ? (wp == WA_INACTIVE ? 0x10006 : 0x20006) : m);
  }
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

using ScenarioTest = WinceTest;

TEST_F(ScenarioTest, StepsRunInOrderAgainstTheWindows) {
  got.clear();
  WNDCLASSW c = {};
  c.lpfnWndProc = App;
  c.lpszClassName = u"app";
  RegisterClassW(&c);
  HWND w = CreateWindowExW(0, u"app", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  MSGQUEUEOPTIONS o = {sizeof(o), 0, 0, 44, TRUE};
  HANDLE q = CreateMsgQueue(nullptr, &o);
  RequestPowerNotifications(q, PBT_TRANSITION);
  got.clear();
  const char* script =
      "# a user\n"
      "0 wait app\n"
      "5 key 0x41\n"
      "5 tap 3 4\n"
      "5 desktop\n"
      "5 activate app\n"
      "5 power off\n"
      "5 close app\n";
  const char* error = nullptr;
  ASSERT_TRUE(WinceScenarioStart(script, &error));
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  EXPECT_EQ(WinceScenarioJoin(), 7);
  EXPECT_EQ(got, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, 0x201, 0x202, 0x10006, 0x20006, WM_CLOSE}));
  alignas(4) BYTE b[44];
  DWORD read = 0, flags = 0;
  ASSERT_TRUE(ReadMsgQueue(q, b, sizeof(b), &read, 0, &flags));
  CloseMsgQueue(q);
  DestroyWindow(w);
}

TEST_F(ScenarioTest, AStepItCannotReadStartsNothing) {
  for (const char* script : {"x key 1\n", "5 jump\n", "5 tap 3\n", "5 power sideways\n", "5 wait\n"}) {
    const char* error = nullptr;
    EXPECT_FALSE(WinceScenarioStart(script, &error)) << script;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error) + "\n", script);
  }
  EXPECT_EQ(WinceScenarioJoin(), 0);
}

}  // namespace
