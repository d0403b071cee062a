// The scripted user: steps in order after their delays on the layer's clock, scripts it
// cannot read, keys held down and shots of the screen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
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
  // The posted input keeps its order; the activation changes are sent, so they may overtake
  // posted input the window had not fetched yet, but never each other; the close comes last.
  std::vector<UINT> posted, sent;
  for (UINT m : got) (m == 0x10006 || m == 0x20006 ? sent : posted).push_back(m);
  EXPECT_EQ(posted, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, 0x201, 0x202, WM_CLOSE}));
  EXPECT_EQ(sent, (std::vector<UINT>{0x10006, 0x20006}));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), static_cast<UINT>(WM_CLOSE));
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

// ---- Held keys and shots ------------------------------------------------------------------------
std::vector<int> held_seen;  // GetAsyncKeyState's down bit as each key message arrived
LRESULT Holder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN || m == WM_KEYUP) {
    got.push_back(m);
    held_seen.push_back((GetAsyncKeyState(static_cast<int>(wp)) & 0x8000) != 0 ? 1 : 0);
    // The release is 100 ms after the press on the held clock: once the runner waits for
    // it (at most 10 s of real time), time moves.
    if (m == WM_KEYDOWN) {
      for (int i = 0; i < 10000 && WinceClockWaiters() == 0; ++i) usleep(1000);
      EXPECT_GT(WinceClockWaiters(), 0) << "the runner never waited for the release";
      WinceClockAdvance(100);
    }
  }
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(ScenarioTest, ADownKeyStaysHeldUntilItsUp) {
  got.clear();
  held_seen.clear();
  WinceClockHold();
  WNDCLASSW c = {};
  c.lpfnWndProc = Holder;
  c.lpszClassName = u"holder";
  RegisterClassW(&c);
  HWND w = CreateWindowExW(0, u"holder", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  const char* error = nullptr;
  ASSERT_TRUE(WinceScenarioStart("0 wait holder\n0 down 0x26\n100 up 0x26\n0 close holder\n", &error));
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  EXPECT_EQ(WinceScenarioJoin(), 4);
  EXPECT_EQ(got, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(held_seen, (std::vector<int>{1, 0})) << "held while down, up after the release";
  EXPECT_EQ(GetAsyncKeyState(0x26), 0);
  DestroyWindow(w);
}

std::vector<std::string> shots_asked;
bool ShotRecorder(const char* path) {
  shots_asked.push_back(path);
  return true;
}

TEST_F(ScenarioTest, AShotStepAsksTheHandlerForItsFile) {
  shots_asked.clear();
  WinceScenarioShotHandler(nullptr);
  const char* error = nullptr;
  EXPECT_FALSE(WinceScenarioStart("0 shot a.png\n", &error)) << "nothing saves the screen";
  WinceScenarioShotHandler(ShotRecorder);
  for (const char* script : {"0 shot\n", "0 shot a.png b.png\n", "0 down 0x100\n", "0 up 0\n", "0 down\n"}) {
    EXPECT_FALSE(WinceScenarioStart(script, &error)) << script;
  }
  ASSERT_TRUE(WinceScenarioStart("0 shot first.png\n0 shot /tmp/second.png\n", &error));
  EXPECT_EQ(WinceScenarioJoin(), 2);
  EXPECT_EQ(shots_asked, (std::vector<std::string>{"first.png", "/tmp/second.png"}));
  WinceScenarioShotHandler(nullptr);
}

}  // namespace

// Stopped while it waits, on each kind of wait: the runner ends at once, the waiting step and
// those after it are not done, and it does nothing more (the key of the last step stays up).
// The clock is held, so only the stop can end the waits.
TEST_F(ScenarioTest, StoppedWhileWaitingTheRunnerEndsAndDoesNoMoreSteps) {
  const char* kScripts[] = {"0 down 0x41\n0 wait NoSuchClass\n0 down 0x42\n",
                            "0 down 0x41\n0 file \\never.txt\n0 down 0x42\n",
                            "0 down 0x41\n600000 down 0x42\n"};
  for (const char* script : kScripts) {
    SCOPED_TRACE(script);
    WinceClockHold();
    WinceSetAsyncKeyState(0x41, 0);
    WinceSetAsyncKeyState(0x42, 0);
    const char* error = nullptr;
    ASSERT_TRUE(WinceScenarioStart(script, &error));
    // The first step's key shows the runner under way.
    for (int i = 0; i < 5000 && GetAsyncKeyState(0x41) == 0; ++i) usleep(1000);
    ASSERT_NE(GetAsyncKeyState(0x41), 0) << "the runner never began";
    EXPECT_EQ(WinceScenarioStop(), 1);
    EXPECT_EQ(GetAsyncKeyState(0x42), 0) << "a step after the stop ran";
    EXPECT_EQ(WinceScenarioJoin(), 0) << "the runner is gone";
  }
}
