// The scripted user: steps in order after their delays on the layer's clock, scripts it
// cannot read (named by file and line), waiting until a program asks for input, keys held
// down and shots of the screen.

#include <gtest/gtest.h>

#include <ucontext.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/wait_until.h"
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

// A shown top-level window of a class of its own.
HWND ShownWindow(const char16_t* name, WNDPROC proc) {
  WNDCLASSW c = {};
  c.lpfnWndProc = proc;
  c.lpszClassName = name;
  RegisterClassW(&c);
  HWND w = CreateWindowExW(0, name, u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  return w;
}

TEST_F(ScenarioTest, StepsRunInOrderAgainstTheWindows) {
  got.clear();
  HWND w = ShownWindow(u"app", App);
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
  std::string error;
  ASSERT_TRUE(WinceScenarioStart(script, "s.txt", &error)) << error;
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

// A drag: pressed at its first point, moved in eight even steps to the second, lifted there,
// each move after the last on the layer's clock; a tap after it presses and lifts at one point.
std::vector<std::pair<UINT, LPARAM>> touched;
LRESULT Touched(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_MOUSEMOVE && m <= WM_LBUTTONUP) touched.emplace_back(m, lp);
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(ScenarioTest, ADragPressesMovesInStepsAndLifts) {
  touched.clear();
  HWND w = ShownWindow(u"drawn", Touched);
  SetForegroundWindow(w);
  std::string error;
  ASSERT_TRUE(WinceScenarioStart("0 wait drawn\n0 drag 10 100 90 20\n0 tap 5 6\n0 close drawn\n", "s.txt", &error)) << error;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  EXPECT_EQ(WinceScenarioJoin(), 4);
  auto at = [](int x, int y) { return static_cast<LPARAM>(x | y << 16); };
  std::vector<std::pair<UINT, LPARAM>> want = {{WM_LBUTTONDOWN, at(10, 100)}};
  for (int i = 1; i <= 8; ++i) want.emplace_back(WM_MOUSEMOVE, at(10 + 80 * i / 8, 100 - 80 * i / 8));
  want.emplace_back(WM_LBUTTONUP, at(90, 20));
  want.emplace_back(WM_LBUTTONDOWN, at(5, 6));
  want.emplace_back(WM_LBUTTONUP, at(5, 6));
  EXPECT_EQ(touched, want);
  DestroyWindow(w);
}

TEST_F(ScenarioTest, AStepItCannotReadStartsNothingAndIsNamedByFileAndLine) {
  struct Row {
    const char* step;
    const char* message;  // in the message after "s.txt:2: "
  } rows[] = {
      {"x key 1", "the delay \"x\" is not a count of 0..3600000 ms"},
      {"-5 key 1", "the delay \"-5\" is not a count of 0..3600000 ms"},
      {"100000000000000000000 key 1", "the delay \"100000000000000000000\" is not a count"},
      {"3600001 key 1", "the delay \"3600001\" is not a count"},
      {"5 jump", "unknown step \"jump\""},
      {"5 tap 3", "\"5 tap 3\" is not <delay ms> tap <x 0..2047> <y 0..2047>"},
      {"5 tap 99999 -99999", "\"5 tap 99999 -99999\" is not <delay ms> tap"},
      {"5 tap 10 -1", "is not <delay ms> tap"},
      {"5 tap 1 2 3", "is not <delay ms> tap"},
      {"5 drag 1 2 3", "\"5 drag 1 2 3\" is not <delay ms> drag <x 0..2047> <y 0..2047> <to x 0..2047> <to y 0..2047>"},
      {"5 drag 1 2 3 2048", "is not <delay ms> drag"},
      {"5 drag 1 2 3 4 5", "is not <delay ms> drag"},
      {"5 key 0xFFFFFFFF", "\"5 key 0xFFFFFFFF\" is not <delay ms> key <virtual key 0x01..0xFE>"},
      {"5 key 0", "is not <delay ms> key"},
      {"5 hotkey 0x100", "is not <delay ms> hotkey"},
      {"5 key 0x26 0x27", "is not <delay ms> key"},
      {"5 power sideways", "is not <delay ms> power on|off"},
      {"5 status 2", "is not <delay ms> status 0|1"},
      {"5 wait", "\"5 wait\" is not <delay ms> wait <class>"},
      {"5 idle", "is not <delay ms> idle <class>"},
      {"5 desktop now", "is not <delay ms> desktop"},
  };
  for (const Row& r : rows) {
    std::string error;
    EXPECT_FALSE(WinceScenarioStart(std::string("0 key 0x26\n") + r.step + "\n0 key 0x27\n", "s.txt", &error)) << r.step;
    EXPECT_EQ(error.rfind("s.txt:2: ", 0), 0u) << r.step << ": " << error;
    EXPECT_NE(error.find(r.message), std::string::npos) << r.step << ": " << error;
  }
  // A long line is quoted cut short; a longer one than a line may be is refused as such.
  std::string error;
  EXPECT_FALSE(WinceScenarioStart("0 wait " + std::string(300, 'w') + " x\n", "s.txt", &error));
  EXPECT_LT(error.size(), 200u) << error;
  EXPECT_FALSE(WinceScenarioStart("0 wait " + std::string(5000, 'w') + "\n", "s.txt", &error));
  EXPECT_EQ(error, "s.txt:1: the line is longer than 4096 bytes");
  EXPECT_EQ(WinceScenarioJoin(), 0);
  // A byte-order mark before the first step and paths with blanks are taken.
  EXPECT_TRUE(WinceScenarioCheck("\xEF\xBB\xBF" "0 file \\Program Files\\ready.txt\r\n0 key 0x26\n", "s.txt", &error)) << error;
}

// ---- Waiting until the application asks for input ----------------------------------------------
// The thread's pumps on its own stack stand for a start-up; the same pump on a stack of the
// thread's own making (a fibre) stands for the application the program then runs.
struct Pumped {
  std::vector<UINT> own_stack, fibre;
};
Pumped pumped;
ucontext_t thread_context, fibre_context;

// Pumps until the close comes, at most about 10 s.
void PumpOnTheFibre() {
  MSG msg;
  bool closed = false;
  for (int i = 0; i < 2000 && !closed; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CLOSE) {
        pumped.fibre.push_back(msg.message);
      }
      closed |= msg.message == WM_CLOSE;
    }
    usleep(5000);
  }
  swapcontext(&fibre_context, &thread_context);
}

TEST_F(ScenarioTest, IdleWaitsUntilTheWindowsProgramAsksForInputFromCodeOnAStackOfItsOwn) {
  pumped = Pumped{};
  HWND w = ShownWindow(u"idler", DefWindowProcW);
  SetForegroundWindow(w);
  std::string error;
  ASSERT_TRUE(WinceScenarioStart("0 idle idler\n0 key 0x26\n0 close idler\n", "s.txt", &error)) << error;
  // The start-up: in front and pumping, on the thread's own stack, long enough for the
  // runner to look many times (it looks every 10 ms).
  MSG msg;
  for (int i = 0; i < 100; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) pumped.own_stack.push_back(msg.message);
    usleep(5000);
  }
  EXPECT_TRUE(pumped.own_stack.empty()) << "a key reached the window before its application asked for input";
  // The application: the same thread on a stack of its own.
  std::vector<char> stack(256 * 1024);
  ASSERT_EQ(getcontext(&fibre_context), 0);
  fibre_context.uc_stack.ss_sp = stack.data();
  fibre_context.uc_stack.ss_size = stack.size();
  fibre_context.uc_link = nullptr;
  makecontext(&fibre_context, PumpOnTheFibre, 0);
  ASSERT_EQ(swapcontext(&thread_context, &fibre_context), 0);
  EXPECT_EQ(pumped.fibre, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_CLOSE}));
  EXPECT_EQ(WinceScenarioJoin(), 3);
  DestroyWindow(w);
}

// ---- Held keys and shots ------------------------------------------------------------------------
std::vector<int> held_seen;  // GetAsyncKeyState's down bit as each key message arrived
LRESULT Holder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN || m == WM_KEYUP) {
    got.push_back(m);
    held_seen.push_back((GetAsyncKeyState(static_cast<int>(wp)) & 0x8000) != 0 ? 1 : 0);
    // The release is 100 ms after the press on the held clock: once the runner waits for
    // it, time moves.
    if (m == WM_KEYDOWN) {
      EXPECT_TRUE(AwaitWaiters(1, "the runner's wait for the release"));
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
  HWND w = ShownWindow(u"holder", Holder);
  std::string error;
  ASSERT_TRUE(WinceScenarioStart("0 wait holder\n0 down 0x26\n100 up 0x26\n0 close holder\n", "s.txt", &error)) << error;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  EXPECT_EQ(WinceScenarioJoin(), 4);
  EXPECT_EQ(got, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(held_seen, (std::vector<int>{1, 0})) << "held while down, up after the release";
  EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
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
  std::string error;
  EXPECT_FALSE(WinceScenarioStart("0 shot a.png\n", "s.txt", &error)) << "nothing saves the screen";
  WinceScenarioShotHandler(ShotRecorder);
  for (const char* script : {"0 shot\n", "0 shot a.png b.png\n", "0 down 0x100\n", "0 up 0\n", "0 down\n"}) {
    EXPECT_FALSE(WinceScenarioStart(script, "s.txt", &error)) << script;
  }
  ASSERT_TRUE(WinceScenarioStart("0 shot first.png\n0 shot /tmp/second.png\n", "s.txt", &error)) << error;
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
                            "0 down 0x41\n0 idle NoSuchClass\n0 down 0x42\n",
                            "0 down 0x41\n600000 down 0x42\n"};
  for (const char* script : kScripts) {
    SCOPED_TRACE(script);
    WinceClockHold();
    WinceSetAsyncKeyState(0x41, 0);
    WinceSetAsyncKeyState(0x42, 0);
    std::string error;
    ASSERT_TRUE(WinceScenarioStart(script, "stop.txt", &error)) << error;
    // The first step's key shows the runner under way.
    ASSERT_TRUE(WaitUntil("the runner's first step", [] { return GetAsyncKeyState(0x41) != 0; }));
    EXPECT_EQ(WinceScenarioStop(), 1);
    EXPECT_EQ(GetAsyncKeyState(0x42), 0) << "a step after the stop ran";
    EXPECT_EQ(WinceScenarioJoin(), 0) << "the runner is gone";
  }
}
