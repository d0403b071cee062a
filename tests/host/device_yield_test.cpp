// Yield on the fake clock: the quick path, slice lengths, timers, queued callbacks,
// interruption and quit.
#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "callback/callback_registry.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "timer/timer.h"

namespace {

using n7q_test::poll_calls;
using n7q_test::sleep_slices;

int64_t fired_at = -1;
N7Q_APPCALL int RecordTime(void*, void*) {
  fired_at = TimerElapsedMs();
  return 0;
}

int key_calls = 0;
N7Q_APPCALL int KeyHandler(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  key_calls++;
  return 0;
}
N7Q_APPCALL int UnYieldingHandler(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  key_calls++;
  n7qDeviceUnYield();
  return 0;
}

class YieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::ticks_ms = 5000;
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModMemory));
    DeviceStateGet()->AppRunningFlag = 1;
    sleep_slices.clear();
    poll_calls = 0;
    n7q_test::on_poll = nullptr;
    fired_at = -1;
    key_calls = 0;
    // Start from a full yield that has just ended.
    n7qDeviceYield(0);
    sleep_slices.clear();
    poll_calls = 0;
  }
  void TearDown() override {
    n7q_test::on_poll = nullptr;
    DeviceStateGet()->AppRunningFlag = 0;
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
};

TEST_F(YieldTest, SmallWaitsOnlyFireTimersUntilTenMsHavePassed) {
  ASSERT_EQ(0, n7qTimerSet(0, RecordTime, nullptr));
  n7q_test::ticks_ms += 2;
  n7qDeviceYield(5);
  EXPECT_EQ(0, poll_calls);
  EXPECT_TRUE(sleep_slices.empty());
  EXPECT_NE(-1, fired_at);
  n7q_test::ticks_ms += 2;
  n7qDeviceYield(5);
  EXPECT_EQ(0, poll_calls);
  n7q_test::ticks_ms += 3;  // 7 ms since the full yield: 5 + 7 > 9
  n7qDeviceYield(5);
  EXPECT_GT(poll_calls, 0);
}

TEST_F(YieldTest, NegativeWaitsNeverSleepOrFireTimers) {
  ASSERT_EQ(0, n7qTimerSet(0, RecordTime, nullptr));
  n7q_test::ticks_ms += 1;
  n7qDeviceYield(-1);
  EXPECT_EQ(-1, fired_at);
  EXPECT_TRUE(sleep_slices.empty());
  n7q_test::ticks_ms += 20;
  n7qDeviceYield(-1);
  EXPECT_EQ(-1, fired_at);
  EXPECT_EQ((std::vector<int>{0}), sleep_slices);
  EXPECT_EQ(0, poll_calls);
}

TEST_F(YieldTest, HundredMsWithATimerAt30) {
  int64_t start = TimerElapsedMs();
  ASSERT_EQ(0, n7qTimerSet(30, RecordTime, nullptr));
  n7qDeviceYield(100);
  EXPECT_EQ(start + 30, fired_at);
  EXPECT_EQ(start + 100, TimerElapsedMs());
  EXPECT_LE(*std::max_element(sleep_slices.begin(), sleep_slices.end()), 5);
  EXPECT_GE(poll_calls, 20);
}

// Every full yield polls the rows' poll entries after the host, each with the time.
TEST_F(YieldTest, FullYieldsPollTheModuleRowsAfterTheHost) {
  static std::vector<std::pair<int, int64_t>> polled;  // host polls seen, time
  polled.clear();
  int count = 0;
  const ModuleEntry* real = ModuleTableRows(&count);
  std::vector<ModuleEntry> rows(real, real + count);
  for (ModuleEntry& row : rows)
    if (std::string(row.name) == "Video") row.poll = [](int64_t now) { polled.push_back({poll_calls, now}); };
  ModuleTableOverride(rows.data(), count);
  n7q_test::ticks_ms += 20;
  int64_t now = TimerElapsedMs();
  n7qDeviceYield(0);
  ModuleTableOverride(nullptr, 0);
  ASSERT_EQ(1u, polled.size());
  EXPECT_EQ(1, polled[0].first);
  EXPECT_EQ(now, polled[0].second);
}

TEST_F(YieldTest, QueuedCallbacksRunInTheYieldAndUnYieldEndsAForeverYield) {
  ASSERT_EQ(0, n7qKeyboardRegister(0, UnYieldingHandler, 0));
  // A host that delivers a key on its fourth poll, from outside the dispatch point.
  n7q_test::on_poll = [](int64_t) {
    if (poll_calls == 4) {
      ThreadRuntimeState* trs = ThreadRuntimeStateGet();
      uint8_t saved = trs->DispatchPoint;
      trs->DispatchPoint = 0;
      CallbackPost(13, 0, nullptr, 0, 0, 0, nullptr, 0);
      trs->DispatchPoint = saved;
    }
  };
  n7qDeviceYield(kYieldForever);
  EXPECT_EQ(1, key_calls);
  EXPECT_EQ(4, poll_calls);
}

TEST_F(YieldTest, YieldUntilEventEndsOnAnEventAndAtOnceAfterQuit) {
  ASSERT_EQ(0, n7qKeyboardRegister(0, KeyHandler, 0));
  n7q_test::on_poll = [](int64_t) {
    if (poll_calls == 3) CallbackPost(13, 0, nullptr, 0, 0, 0, nullptr, 0);
  };
  n7qDeviceYieldUntilEvent(0);
  EXPECT_EQ(1, key_calls);
  EXPECT_EQ(3, poll_calls);

  n7q_test::on_poll = nullptr;
  n7qDeviceRequestQuit();
  EXPECT_EQ(1, n7qDeviceQuitRequested());
  poll_calls = 0;
  sleep_slices.clear();
  int64_t before = TimerElapsedMs();
  n7qDeviceYieldUntilEvent(0);
  // Returns at once: at most one zero-length slice, no time spent.
  EXPECT_LE(sleep_slices.size(), 1u);
  for (int s : sleep_slices) EXPECT_EQ(0, s);
  EXPECT_EQ(before, TimerElapsedMs());
}

TEST(DeviceProperties, NumbersTextsAndOverrides) {
  n7q_test::device_int_answer = 3000000;  // kB: more than 32 bits of bytes
  ASSERT_EQ(0, ModuleStart(kModThreadCore));
  EXPECT_EQ(INT_MAX, n7qDeviceGetInt(kDevPropFreeMemoryBytes));
  EXPECT_EQ(INT_MAX, n7qDeviceGetInt(kDevPropTotalMemoryBytes));
  n7q_test::device_int_answer = 1000;
  EXPECT_EQ(1024000, n7qDeviceGetInt(kDevPropFreeMemoryBytes));
  EXPECT_EQ(0x041D01, n7qDeviceGetInt(9));
  EXPECT_EQ(0x040403, n7qDeviceGetInt(19));
  EXPECT_EQ(1, n7qDeviceGetInt(22));
  EXPECT_EQ(0, n7qDeviceGetInt(27));
  EXPECT_STREQ("4.29.1", n7qDeviceGetString(9));
  EXPECT_STREQ("4.4.3 [269633]", n7qDeviceGetString(19));
  DeviceStateGet()->OverrideArch = 5;
  EXPECT_EQ(5, n7qDeviceGetInt(8));
  EXPECT_STREQ("ARM6", n7qDeviceGetString(8));
  DeviceStateGet()->OverrideArch = 20;
  EXPECT_STREQ("", n7qDeviceGetString(8));
  ErrorRecordingEnable();
  EXPECT_EQ(0, n7qDeviceSetInt(15, 200));
  EXPECT_EQ(200, DeviceStateGet()->AppExitCode);
  EXPECT_EQ(1, n7qDeviceSetInt(3, 1));
  EXPECT_EQ(1, GetError(0));
  ErrorRecordingDisable();
  n7q_test::device_int_answer = -1;
  ModuleStop(kAllModules);
}

TEST(DeviceLanguage, LocalesToLanguageNumbers) {
  struct { const char* locale; int number; } rows[] = {
      {"zh_TW", 25}, {"zh-Hant", 25}, {"zh_CHT", 25}, {"zh_CN", 24}, {"zh", 24}, {"pt_BR", 6},
      {"EN_us", 1}, {"iw_IL", 47}, {"zu", 78}, {"xx", 0}, {"", 0}, {"e", 0},
  };
  for (auto& r : rows) EXPECT_EQ(r.number, LanguageFromLocale(r.locale)) << r.locale;
}

}  // namespace
