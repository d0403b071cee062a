// Program entry: the executable's identity and the single-instance rule, with other
// instances' main windows standing in the same process (one on a thread that never answers);
// the hand-over to the loader, recorded, and the real start-up's failure as the user sees it.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "wince_api.h"
#include "wince_control.h"

using namespace wce;

namespace {

// djb2 of "loader_wince" over its bytes.
constexpr uint32_t kLoaderWinceIdentity = 0x3EC4D9D1u;

// Another instance's window answers the private message with the identity in its user data.
LRESULT OtherInstance(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kInstanceMessage) return static_cast<LRESULT>(static_cast<uint32_t>(GetWindowLongW(w, GWL_USERDATA)));
  return DefWindowProcW(w, m, wp, lp);
}

HWND MakeWindow(LPCWSTR class_name, uint32_t identity) {
  HWND w = CreateWindowExW(0, class_name, u"other", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  SetWindowLongW(w, GWL_USERDATA, static_cast<LONG>(identity));
  return w;
}

// A window on a thread that never looks at its messages until told to end.
struct HungWindow {
  HANDLE ready, quit, thread;
  HWND window;
};
DWORD HungThread(LPVOID p) {
  HungWindow* h = static_cast<HungWindow*>(p);
  h->window = MakeWindow(kMainWindowClass, kLoaderWinceIdentity);
  SetEvent(h->ready);
  WaitForSingleObject(h->quit, INFINITE);
  return 0;
}

// What the entry hands over to, by name: each call in order, and the answer each gives.
enum class HandOver {
#define HAND_OVER_NAME(name) name,
  WINCE_LOADER_HAND_OVER(HAND_OVER_NAME)
#undef HAND_OVER_NAME
  kCount
};
struct HandOverRecord {
  std::vector<HandOver> calls;
  std::function<int()> answers[static_cast<int>(HandOver::kCount)];  // none answers 0
};
HandOverRecord hand_over;

#define HAND_OVER_RECORDER(name)                                                              \
  int Recorded##name() {                                                                      \
    hand_over.calls.push_back(HandOver::name);                                                \
    const std::function<int()>& answer = hand_over.answers[static_cast<int>(HandOver::name)]; \
    return answer ? answer() : 0;                                                             \
  }
WINCE_LOADER_HAND_OVER(HAND_OVER_RECORDER)
#undef HAND_OVER_RECORDER

const WinceLoaderHandOver kRecordedHandOver = {
#define HAND_OVER_FILLING(name) Recorded##name,
    WINCE_LOADER_HAND_OVER(HAND_OVER_FILLING)
#undef HAND_OVER_FILLING
};

const std::vector<HandOver> kHandedOver = {HandOver::LoaderEntry, HandOver::LoaderStartFailed};

// The entry of a program whose loader life is recorded, not run: the other instances' windows
// stand in this process under the program's own class, where the real life could not make its
// own window, and a life in which an application ran needs an image that runs.
class EntryTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    hand_over = HandOverRecord{};
    wince_loader_hand_over = kRecordedHandOver;
    WinceClockHold();
    WinceSetModulePath(u"\\Storage Card\\Games\\loader_wince.exe");
    for (LPCWSTR name : {kMainWindowClass, u"OtherWndClass"}) {
      WNDCLASSW c{};
      c.lpfnWndProc = OtherInstance;
      c.lpszClassName = name;
      ASSERT_NE(RegisterClassW(&c), 0);
    }
  }
  void TearDown() override {
    WinceLoaderHandOverReset();
    WinceHostTest::TearDown();
  }
  int Run() { return WinMain(GetModuleHandleW(nullptr), nullptr, command_line_, SW_SHOW); }
  WCHAR command_line_[1] = {0};
};

struct InstanceRow {
  const char* name;
  bool other_mutex;        // another instance holds "n7q_loader_wince"
  DWORD mutex_error;       // CreateMutexW refused with this error (0: not refused)
  const char* windows;     // top first: m our class and identity, o our class and another
                           // identity, f a foreign class with our identity, h hung (our class)
  int expected;            // WinMain's result
  int asked;               // windows the private message went to
  const char* front;       // the window brought to the front, by its letter (or none)
};

const InstanceRow kInstanceRows[] = {
    {"no mutex", false, 0, "m", 0, 0, ""},
    {"match", true, 0, "m", -1, 1, "m"},
    {"other identity", true, 0, "o", 0, 1, ""},
    {"hung, then a match", true, 0, "hm", -1, 2, "m"},
    {"foreign class with our identity", true, 0, "f", 0, 0, ""},
    {"none", true, 0, "", 0, 0, ""},
    {"access denied", false, ERROR_ACCESS_DENIED, "om", -1, 2, "m"},
    {"other identity above a match", true, 0, "fom", -1, 2, "m"},
};

TEST_F(EntryTest, SingleInstanceTable) {
  for (const InstanceRow& row : kInstanceRows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    if (row.other_mutex) {
      ASSERT_NE(CreateMutexW(nullptr, TRUE, u"n7q_loader_wince"), nullptr);
    }
    if (row.mutex_error) WinceFailCall("CreateMutexW", 1, row.mutex_error);
    // Made bottom first, since each new window goes to the top.
    std::string windows = row.windows;
    HWND made[8] = {};
    HungWindow hung{};
    for (size_t i = windows.size(); i-- > 0;) {
      switch (windows[i]) {
        case 'm': made[i] = MakeWindow(kMainWindowClass, kLoaderWinceIdentity); break;
        case 'o': made[i] = MakeWindow(kMainWindowClass, kLoaderWinceIdentity + 1); break;
        case 'f': made[i] = MakeWindow(u"OtherWndClass", kLoaderWinceIdentity); break;
        case 'h':
          hung.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
          hung.quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
          hung.thread = CreateThread(nullptr, 0, HungThread, &hung, 0, nullptr);
          ASSERT_EQ(WaitForSingleObject(hung.ready, INFINITE), WAIT_OBJECT_0);
          made[i] = hung.window;
          break;
      }
    }
    // Time moves only while a message waits for its answer, a millisecond at a time.
    HeldClockDriver clock(1, 5000);
    int result = Run();
    clock.Stop();
    if (hung.thread) {
      SetEvent(hung.quit);
      WaitForSingleObject(hung.thread, INFINITE);
      for (HANDLE h : {hung.thread, hung.ready, hung.quit}) CloseHandle(h);
    }

    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(hand_over.calls, row.expected == 0 ? kHandedOver : std::vector<HandOver>{})
        << "the loader runs, and is asked for its verdict after, unless handed over";
    std::vector<LoggedCall> asked;
    for (const LoggedCall& c : CallsNamed({"SendMessageTimeout"})) {
      if (c.args[1] == kInstanceMessage) asked.push_back(c);
    }
    EXPECT_EQ(static_cast<int>(asked.size()), row.asked) << Describe(asked);
    // Asked in z-order, each with flags 0 and 200 ms.
    size_t next = 0;
    for (size_t i = 0; i < windows.size() && next < asked.size(); ++i) {
      if (windows[i] == 'f') continue;
      EXPECT_EQ(asked[next].args, (std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(made[i])),
                                                           kInstanceMessage, SMTO_NORMAL, 200}));
      ++next;
    }
    EXPECT_EQ(clock.MovedMs(), windows.find('h') != std::string::npos ? 200u : 0u)
        << "a window that does not answer costs 200 ms of the clock, one that does none";
    size_t front = std::string(row.windows).find(row.front[0] ? row.front[0] : '-');
    if (front != std::string::npos) {
      HWND w = made[front];
      EXPECT_EQ(GetForegroundWindow(), w);
      EXPECT_TRUE(IsWindowVisible(w));
      auto shown = CallsNamed({"ShowWindow", "SetForegroundWindow"});
      ASSERT_EQ(shown.size(), 2u) << Describe(shown);
      EXPECT_EQ(shown[0].args, (std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)), SW_SHOW}));
      EXPECT_EQ(shown[1].name, "SetForegroundWindow");
    } else {
      EXPECT_TRUE(CallsNamed({"ShowWindow", "SetForegroundWindow"}).empty());
    }
    EXPECT_EQ(CallsNamed({"EnumWindows"}).size(), row.other_mutex || row.mutex_error ? 1u : 0u);
  }
}

TEST_F(EntryTest, TheMutexIsNamedForTheExecutableAndOwned) {
  ASSERT_EQ(Run(), 0);
  auto created = CallsNamed({"CreateMutexW"});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].args[0], 1u) << "initially owned";
  // Another copy of the same name, in any folder, finds the name taken.
  HANDLE again = CreateMutexW(nullptr, FALSE, u"n7q_loader_wince");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(again);
  HANDLE other = CreateMutexW(nullptr, FALSE, u"n7q_loader_wince2");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "another base name is another instance";
  CloseHandle(other);
}

// The loader's exit code (the last application's) is not the process status; only a life in
// which no application started gives 1, whatever code it ended with.
TEST_F(EntryTest, OnlyTheStartUpsFailureEndsTheProcessWithOne) {
  const struct {
    int loader;
    int startFailed;
    int status;
  } rows[] = {{0, 0, 0}, {1, 0, 0}, {42, 0, 0}, {255, 0, 0}, {-1, 0, 0}, {1, 1, 1}, {0, 1, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.loader << " " << row.startFailed);
    TearDown();
    SetUp();
    hand_over.answers[static_cast<int>(HandOver::LoaderEntry)] = [&] { return row.loader; };
    hand_over.answers[static_cast<int>(HandOver::LoaderStartFailed)] = [&] { return row.startFailed; };
    EXPECT_EQ(Run(), row.status);
    EXPECT_EQ(hand_over.calls, kHandedOver);
  }
}

struct IdentityRow {
  const char16_t* path;
  const char16_t* base_name;
  uint32_t identity;
};
const IdentityRow kIdentityRows[] = {
    {u"\\Storage Card\\Games\\loader_wince.exe", u"loader_wince", 0x3EC4D9D1u},
    {u"\\Loader_wince.exe", u"Loader_wince", 0x20592DB1u},     // case kept
    {u"\\caf\u00e9.exe", u"caf\u00e9", 0x0F35547Bu},           // UTF-8 bytes taken as signed
    {u"\\Games\\glidqHB.exe", u"glidqHB", 1u},                 // hashes to 0
    {u"\\n7q", u"n7q", 0x0B888E5Bu},                           // no extension
    {u"\\My.Games\\n7q", u"n7q", 0x0B888E5Bu},                 // a dotted folder is no extension
    {u"\\a.b.exe", u"a.b", 0x0B8855D6u},                  // only the last dot starts it
};

TEST_F(EntryTest, IdentityTable) {
  for (const IdentityRow& row : kIdentityRows) {
    std::u16string path = row.path;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    TearDown();
    SetUp();
    WinceSetModulePath(row.path);
    uint32_t seen = 0;
    hand_over.answers[static_cast<int>(HandOver::LoaderEntry)] = [&] {
      seen = WinceEntryStateGet()->instanceIdentity;
      return 0;
    };
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(std::u16string(WinceEntryStateGet()->baseName), std::u16string(row.base_name));
    EXPECT_EQ(seen, row.identity);
    std::u16string mutex = u"n7q_" + std::u16string(row.base_name);
    CloseHandle(CreateMutexW(nullptr, FALSE, mutex.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the mutex is n7q_ and the base name";
  }
}

// The real loader's whole life in a data folder the test fills: no application can start in
// it, so the process ends with 1, and the user has been told why in boxes on the program's
// window while it stood (the reporter asks through the host's prompt once the loader runs).
class EntryStartUpTest : public WinceHostTest {
 protected:
  int Run() { return WinMain(GetModuleHandleW(nullptr), nullptr, command_line_, SW_SHOW); }
  WCHAR command_line_[1] = {0};
};

struct StartUpRow {
  const char* name;
  const char* image;  // the bytes of "game.n7q" in the data folder, none when null
  const char16_t* told;
};
const StartUpRow kStartUpRows[] = {
    {"no image", nullptr,
     u"No executable to load. Place an executable (.n7q) file in your data directory or use the WQT file "
     u"setting [N7Q] GameExecutable=x"},
    {"a file that is no image", "not an image at all", u"Invalid N7Q file - read failed"},
};

TEST_F(EntryStartUpTest, ALifeWithoutAnApplicationEndsTheProcessWithOneAndSaysWhy) {
  for (const StartUpRow& row : kStartUpRows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    WinceSetModulePath(u"\\loader_wince.exe");
    if (row.image) WriteHostFile("game.n7q", row.image);
    EXPECT_EQ(Run(), 1);
    std::vector<std::u16string> told;
    for (int i = 0; i < WinceMessageBoxCount(); ++i) {
      WinceMessageBoxShown box = WinceMessageBoxAt(i);
      told.push_back(box.text);
      EXPECT_NE(box.owner, nullptr) << "on the program's window";
    }
    EXPECT_EQ(told, (std::vector<std::u16string>{
                        u"could not find n7q.wqt, either embedded or as an external file\nOK-Continue",
                        std::u16string(row.told) + u"\nOK-Continue"}));
    auto made = CallsNamed({"CreateWindowExW"});
    ASSERT_EQ(made.size(), 1u) << "the loader's platform made the window";
    EXPECT_EQ(WinceEntryStateGet()->mainWindow, nullptr) << "and took it down at the end of the life";
    EXPECT_EQ(FindWindowW(kMainWindowClass, nullptr), nullptr);
  }
}

TEST_F(EntryTest, NamesThatDifferInCaseAreNotTakenForEachOther) {
  EXPECT_EQ(InstanceIdentityOf(u"Game"), 0x7C85A97Fu);
  EXPECT_EQ(InstanceIdentityOf(u"game"), 0x7C97359Fu);
  EXPECT_EQ(InstanceIdentityOf(u""), 5381u);
}

}  // namespace
