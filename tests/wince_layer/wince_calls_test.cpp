// The call log, failure injection from it, captured debug output and the reset.

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using CallsTest = WinceTest;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < WinceCallCount(); ++i) names.push_back(WinceCallAt(i).name);
  return names;
}

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST_F(CallsTest, TheLogHoldsEveryCallInOrderWithItsArguments) {
  WNDCLASSW c{};
  c.lpfnWndProc = Plain;
  c.lpszClassName = u"n7qMainWndClass";
  RegisterClassW(&c);
  HWND w = CreateWindowExW(0, u"n7qMainWndClass", u"t", 0x12000000, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  SHFullScreen(w, 0x2A);
  ShowWindow(w, SW_SHOW);
  std::vector<std::string> want{"RegisterClassW", "CreateWindowExW", "SHFullScreen", "ShowWindow"};
  EXPECT_EQ(Names(), want);
  WinceCall full = WinceCallAt(2);
  ASSERT_EQ(full.count, 2);
  EXPECT_EQ(full.args[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)));
  EXPECT_EQ(full.args[1], 0x2Au);
  WinceCall made = WinceCallAt(1);
  EXPECT_EQ(made.args[1], 0x12000000u);
  EXPECT_EQ(made.args[2], 240u);
  EXPECT_EQ(WinceCallAt(4).name, nullptr);
  EXPECT_EQ(WinceCallsOf("ShowWindow"), 1);
}

TEST_F(CallsTest, TheNthCallFailsWithTheErrorAsked) {
  WinceFailCall("CreateFileW", 2, ERROR_DISK_FULL);
  HANDLE a = CreateFileW(u"\\a", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  HANDLE b = CreateFileW(u"\\b", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  HANDLE c = CreateFileW(u"\\c", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  EXPECT_EQ(b, INVALID_HANDLE_VALUE);
  EXPECT_NE(c, INVALID_HANDLE_VALUE) << "only the nth fails";
  EXPECT_EQ(GetFileAttributesW(u"\\b"), INVALID_FILE_ATTRIBUTES) << "the failed call made nothing";
  EXPECT_EQ(WinceCallsOf("CreateFileW"), 3) << "failed calls are logged too";
  CloseHandle(a);
  CloseHandle(c);
}

struct FailRow {
  const char* name;
  const char* call;
  DWORD error;
  bool (*attempt)();  // true when the call failed
};

class FailureTest : public WinceTest, public ::testing::WithParamInterface<FailRow> {};

TEST_P(FailureTest, EachCallFailsAsTheSystemWould) {
  const FailRow& row = GetParam();
  WinceFailCall(row.call, 1, row.error);
  SetLastError(0);
  EXPECT_TRUE(row.attempt());
  EXPECT_EQ(GetLastError(), row.error);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureTest, ::testing::Values(
    FailRow{"region", "VirtualAlloc", ERROR_NOT_ENOUGH_MEMORY,
            [] { return VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS) == nullptr; }},
    FailRow{"mutex", "CreateMutexW", ERROR_ACCESS_DENIED,
            [] { return CreateMutexW(nullptr, TRUE, u"n7q_x") == nullptr; }},
    FailRow{"module_name", "GetModuleFileNameW", ERROR_GEN_FAILURE,
            [] { WCHAR b[8]; return GetModuleFileNameW(nullptr, b, 8) == 0; }},
    FailRow{"stream", "fopen", ERROR_SHARING_VIOLATION,
            [] { return wce::fopen("\\x", "wb") == nullptr; }},
    FailRow{"thread", "CreateThread", ERROR_NOT_ENOUGH_MEMORY,
            [] { return CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr) == nullptr; }},
    FailRow{"menu_bar", "SHCreateMenuBar", ERROR_INVALID_PARAMETER,
            [] { SHMENUBARINFO i{}; i.cbSize = sizeof i; return !SHCreateMenuBar(&i); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallsTest, DebugOutputIsCaptured) {
  OutputDebugStringW(u"n7q: hello ");
  OutputDebugStringW(u"w\u00F6rld");
  WCHAR out[32];
  EXPECT_EQ(WinceDebugCaptured(out, 32), 16u);
  EXPECT_EQ(std::u16string(out), u"n7q: hello w\u00F6rld");
  EXPECT_EQ(WinceDebugCaptured(out, 5), 16u) << "the length, whatever fits";
  EXPECT_EQ(std::u16string(out), u"n7q:");
}

TEST_F(CallsTest, TheResetEmptiesTheLogTheRulesAndTheCapture) {
  WinceFailCall("GetModuleHandleW", 1, ERROR_GEN_FAILURE);
  OutputDebugStringW(u"x");
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"n7q_reset");
  WinceReset();
  EXPECT_EQ(WinceCallCount(), 0);
  EXPECT_EQ(WinceDebugCaptured(nullptr, 0), 0u);
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr) << "the rule went with the reset";
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED) << "handles went with it";
  CreateEventW(nullptr, TRUE, FALSE, u"n7q_reset");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "and so did the name";
}

// Feature queries 0x80000000 + first .. + last - 1: one logged call each, its argument known.
void Queries(int first, int last) {
  for (int i = first; i < last; ++i) IsProcessorFeaturePresent(0x80000000u + static_cast<DWORD>(i));
}

TEST_F(CallsTest, TheLogKeepsOnlyTheLastCallsAndSaysHowManyWentBefore) {
  WinceCallLogLimit(3);
  Queries(0, 5);
  ASSERT_EQ(WinceCallCount(), 3);
  EXPECT_EQ(WinceCallsDropped(), 2u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WinceCallAt(i).args[0], 0x80000002u + static_cast<uint32_t>(i)) << i;
  EXPECT_EQ(WinceCallAt(3).name, nullptr);
  EXPECT_EQ(WinceCallsOf("IsProcessorFeaturePresent"), 3);
  ASSERT_TRUE(WinceCallLogSave(Host("calls.log").c_str()));
  EXPECT_EQ(ReadHostFile("calls.log"),
            "# 2 earlier calls dropped\n"
            "IsProcessorFeaturePresent 80000002\n"
            "IsProcessorFeaturePresent 80000003\n"
            "IsProcessorFeaturePresent 80000004\n");
  // A smaller limit keeps the newest of those kept; a larger one lets the log grow again.
  WinceCallLogLimit(2);
  ASSERT_EQ(WinceCallCount(), 2);
  EXPECT_EQ(WinceCallAt(0).args[0], 0x80000003u);
  EXPECT_EQ(WinceCallsDropped(), 3u);
  WinceCallLogLimit(4);
  Queries(5, 8);
  ASSERT_EQ(WinceCallCount(), 4);
  EXPECT_EQ(WinceCallAt(0).args[0], 0x80000004u);
  EXPECT_EQ(WinceCallAt(3).args[0], 0x80000007u);
  EXPECT_EQ(WinceCallsDropped(), 4u);
  // Without drops the file has no count line.
  WinceReset();
  WinceSetRoot(root_.c_str());
  Queries(0, 1);
  ASSERT_TRUE(WinceCallLogSave(Host("calls.log").c_str()));
  EXPECT_EQ(ReadHostFile("calls.log"), "IsProcessorFeaturePresent 80000000\n");
  EXPECT_FALSE(WinceCallLogSave(Host("no/such/folder.log").c_str()));
}

// Calls made by several threads at once each take a place of their own: every call is kept
// once, whole, and a full ring counts what it dropped.
TEST_F(CallsTest, CallsFromManyThreadsEachTakeAPlace) {
  constexpr int kThreads = 4, kEach = 5000;
  for (size_t limit : {size_t{kWinceCallLogDefaultLimit}, size_t{1000}, size_t{777}}) {
    SCOPED_TRACE(limit);
    WinceReset();
    WinceSetRoot(root_.c_str());
    WinceCallLogLimit(limit);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kEach; ++i) IsProcessorFeaturePresent(static_cast<DWORD>(t << 16 | i));
      });
    for (std::thread& t : threads) t.join();
    size_t made = size_t{kThreads} * kEach;
    size_t kept = made < limit ? made : limit;
    ASSERT_EQ(static_cast<size_t>(WinceCallCount()), kept);
    EXPECT_EQ(WinceCallsDropped(), made - kept);
    std::vector<int> seen(made, 0);
    int whole = 0;
    for (int i = 0; i < WinceCallCount(); ++i) {
      WinceCall c = WinceCallAt(i);
      if (c.name == nullptr || strcmp(c.name, "IsProcessorFeaturePresent") != 0 || c.count != 1) continue;
      uint32_t t = c.args[0] >> 16, n = c.args[0] & 0xFFFF;
      if (t < kThreads && n < kEach) seen[t * kEach + n]++, whole++;
    }
    EXPECT_EQ(static_cast<size_t>(whole), kept);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 1; }), 0) << "a call kept twice";
  }
}

TEST_F(CallsTest, AStreamedLogHasEveryCallAsItCame) {
  WinceCallLogLimit(1);
  WinceCallLogKeep(false);  // nothing kept: the stream still has every call
  ASSERT_TRUE(WinceCallLogStream(Host("stream.log").c_str()));
  Queries(0, 3);
  EXPECT_EQ(WinceCallCount(), 0);
  // In the file while the stream is still open: a run killed now loses none of them.
  EXPECT_EQ(ReadHostFile("stream.log"),
            "IsProcessorFeaturePresent 80000000\n"
            "IsProcessorFeaturePresent 80000001\n"
            "IsProcessorFeaturePresent 80000002\n");
  ASSERT_TRUE(WinceCallLogStream(nullptr));
  Queries(3, 4);  // after the end: not in the file
  EXPECT_EQ(ReadHostFile("stream.log"),
            "IsProcessorFeaturePresent 80000000\n"
            "IsProcessorFeaturePresent 80000001\n"
            "IsProcessorFeaturePresent 80000002\n");
  EXPECT_FALSE(WinceCallLogStream(Host("no/such/folder.log").c_str()));
  // A stream whose writes were lost says so when it ends.
  ASSERT_TRUE(WinceCallLogStream("/dev/full"));
  Queries(0, 1);
  EXPECT_FALSE(WinceCallLogStream(nullptr));
}

// Saves while threads go on calling: each save is the ring as it stood when the save began,
// every place a whole call. Two calls run side by side, each with an argument that names it
// and its thread, so a line that joins one call's name to another's argument shows, and so
// does a place left out or read from a later lap (a thread's calls not one after another).
TEST_F(CallsTest, ASaveWhileThreadsCallHoldsWholeCallsAndMissesNone) {
  constexpr int kThreads = 4, kSaves = 12;
  constexpr uint32_t kFeature = 0x10000000, kKey = 0x20000000, kTurn = 0xFFFFF;
  for (size_t limit : {size_t{kWinceCallLogDefaultLimit}, size_t{3000}, size_t{777}}) {
    SCOPED_TRACE(limit);
    WinceReset();
    WinceSetRoot(root_.c_str());
    WinceCallLogLimit(limit);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t, &stop] {
        for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); i = (i + 1) & kTurn) {
          uint32_t arg = static_cast<uint32_t>(t) << 20 | i;
          if (t % 2 == 0) IsProcessorFeaturePresent(kFeature | arg);
          else GetAsyncKeyState(static_cast<int>(kKey | arg));
        }
      });
    for (int save = 0; save < kSaves; ++save) {
      SCOPED_TRACE(save);
      ASSERT_TRUE(WinceCallLogSave(Host("calls.log").c_str()));
      std::istringstream lines(ReadHostFile("calls.log"));
      std::string line, first_wrong;
      unsigned long long dropped = 0;
      size_t kept = 0, wrong = 0;
      int64_t last[kThreads] = {-1, -1, -1, -1};
      while (std::getline(lines, line)) {
        if (kept == 0 && sscanf(line.c_str(), "# %llu earlier calls dropped", &dropped) == 1) continue;
        ++kept;
        char name[64], tail = 0;
        unsigned arg = 0;
        bool parsed = sscanf(line.c_str(), "%63s %x%c", name, &arg, &tail) == 2;
        uint32_t base = strcmp(name, "IsProcessorFeaturePresent") == 0 ? kFeature
                        : strcmp(name, "GetAsyncKeyState") == 0         ? kKey : 0;
        uint32_t t = arg >> 20 & 0xFF, i = arg & kTurn;
        bool whole = parsed && base != 0 && (arg & 0xFF000000u) == base && t < kThreads && base == (t % 2 ? kKey : kFeature);
        bool next = whole && (last[t] < 0 || static_cast<uint32_t>(last[t] + 1) % (kTurn + 1) == i);
        if (whole) last[t] = i;
        if (!next && wrong++ == 0) first_wrong = line;
      }
      EXPECT_EQ(wrong, 0u) << "first wrong line \"" << first_wrong << "\"";
      // Once the ring is full, it holds limit calls and counts the others as dropped.
      size_t made = static_cast<size_t>(dropped) + kept;
      EXPECT_EQ(kept, made < limit ? made : limit) << dropped << " dropped";
    }
    stop = true;
    for (std::thread& t : threads) t.join();
  }
}

}  // namespace
