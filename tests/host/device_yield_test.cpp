// Yield on the fake clock: the quick path, slice lengths, timers, queued callbacks,
// interruption and quit. Then the Device module's notifications, overrides, soft keys and
// volume keys, with its events dispatched from the callback queue as a yield does.
#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/media_modules.h"
#include "timer/timer.h"

// The display rotation, turned by hand through the Device module's hooks; the volumes are the
// media modules' own, as the start-up hands them over.
int display_rotation = 0;
int DisplayRotationByHand() { return display_rotation; }
const DeviceHooks kDeviceHooks = {
    .displayRotation = DisplayRotationByHand,
    .volumes = {{n7qSoundGetInt, n7qSoundSetInt}, {n7qAudioGetInt, n7qAudioSetInt}, {n7qVideoGetInt, n7qVideoSetInt}},
};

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
    DeviceStateGet()->appRunningFlag = 1;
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
    DeviceStateGet()->appRunningFlag = 0;
    DeviceSetHooks(nullptr);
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

// The last pass's own work takes time (here each host poll 5 ms): a timer that falls due
// meanwhile fires before the yield returns, not one yield late.
TEST_F(YieldTest, ATimerDueDuringTheLastPassFiresBeforeTheYieldReturns) {
  n7q_test::on_poll = [](int64_t) { n7q_test::ticks_ms += 5; };
  int64_t start = TimerElapsedMs();
  ASSERT_EQ(0, n7qTimerSet(12, RecordTime, nullptr));
  n7qDeviceYield(10);
  n7q_test::on_poll = nullptr;
  EXPECT_NE(-1, fired_at) << "the timer waits for the next yield";
  EXPECT_GE(fired_at, start + 12);
  EXPECT_LE(fired_at, TimerElapsedMs());
}

// A full yield's step: the rows' poll entries first (each with the time), then the host's
// events, then the due timers.
std::vector<std::string>* step_order;
N7Q_APPCALL int RecordTimerInOrder(void*, void*) {
  step_order->push_back("timer");
  return 0;
}

TEST_F(YieldTest, FullYieldsPollTheModuleRowsThenTheHostThenFireTimers) {
  static std::vector<std::pair<int, int64_t>> polled;  // host polls seen, time
  std::vector<std::string> order;
  step_order = &order;
  polled.clear();
  int count = 0;
  const ModuleEntry* real = ModuleTableRows(&count);
  std::vector<ModuleEntry> rows(real, real + count);
  for (ModuleEntry& row : rows)
    if (std::string(row.name) == "Video") row.poll = [](int64_t now) {
        polled.push_back({poll_calls, now});
        step_order->push_back("Video");
      };
  ModuleTableOverride(rows.data(), count);
  n7q_test::on_poll = [](int64_t) { step_order->push_back("host"); };
  ASSERT_EQ(0, n7qTimerSet(0, RecordTimerInOrder, nullptr));
  n7q_test::ticks_ms += 20;
  int64_t now = TimerElapsedMs();
  n7qDeviceYield(0);
  ModuleTableOverride(nullptr, 0);
  n7q_test::on_poll = nullptr;
  ASSERT_EQ(1u, polled.size());
  EXPECT_EQ(0, polled[0].first);
  EXPECT_EQ(now, polled[0].second);
  EXPECT_EQ((std::vector<std::string>{"Video", "host", "timer"}), order);
}

TEST_F(YieldTest, QueuedCallbacksRunInTheYieldAndUnYieldEndsAForeverYield) {
  ASSERT_EQ(0, n7qKeyboardRegister(0, UnYieldingHandler, 0));
  // A host that delivers a key on its fourth poll, from outside the dispatch point.
  n7q_test::on_poll = [](int64_t) {
    if (poll_calls == 4) {
      ThreadRuntimeState* trs = ThreadRuntimeStateGet();
      uint8_t saved = trs->dispatchPoint;
      trs->dispatchPoint = 0;
      CallbackPost(13, 0, nullptr, 0, 0, 0, nullptr, 0);
      trs->dispatchPoint = saved;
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
  EXPECT_EQ(0x041D01, n7qDeviceGetInt(kDevPropAbiVersion));
  EXPECT_EQ(0x040403, n7qDeviceGetInt(kDevPropRuntimeVersion));
  EXPECT_EQ(1, n7qDeviceGetInt(22));
  EXPECT_EQ(0, n7qDeviceGetInt(27));
  EXPECT_STREQ("4.29.1", n7qDeviceGetString(kDevPropAbiVersion));
  EXPECT_STREQ("4.4.3 [269633]", n7qDeviceGetString(kDevPropRuntimeVersion));
  DeviceStateGet()->overrideArch = 5;
  EXPECT_EQ(5, n7qDeviceGetInt(kDevPropArchitecture));
  EXPECT_STREQ("ARM6", n7qDeviceGetString(kDevPropArchitecture));
  DeviceStateGet()->overrideArch = 20;
  EXPECT_STREQ("", n7qDeviceGetString(kDevPropArchitecture));
  ErrorRecordingEnable();
  EXPECT_EQ(0, n7qDeviceSetInt(15, 200));
  EXPECT_EQ(200, DeviceStateGet()->appExitCode);
  EXPECT_EQ(1, n7qDeviceSetInt(3, 1));
  EXPECT_EQ(1, GetError(0));
  ErrorRecordingDisable();
  n7q_test::device_int_answer = -1;
  ModuleStop(kAllModules);
}

std::vector<std::pair<int, int>> device_events;  // {event, data word}
N7Q_APPCALL int RecordDeviceEvent(uintptr_t data, uintptr_t user, uintptr_t, uintptr_t) {
  device_events.push_back({static_cast<int>(user), static_cast<int>(data)});
  return 0;
}

int volume_in_handler = -1;
int up_in_handler = -1;
// user 1 vetoes the change.
N7Q_APPCALL int VolumeHandler(uintptr_t data, uintptr_t user, uintptr_t, uintptr_t) {
  VolumeKeyEvent* key = reinterpret_cast<VolumeKeyEvent*>(data);
  up_in_handler = key->up;
  volume_in_handler = n7qSoundGetInt(0);
  if (user == 1) key->veto = 1;
  return 0;
}

void SetVolumes(int v) {
  n7qSoundSetInt(0, v);
  n7qAudioSetInt(0, v);
  n7qVideoSetInt(0, v);
}

class DeviceModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModConfig | kModSound | kModAudio | kModVideo));
    DeviceSetHooks(&kDeviceHooks);
    DeviceStateGet()->appRunningFlag = 1;
    n7q_test::notify_kinds.clear();
    n7q_test::device_int_answer = -1;
    device_events.clear();
    volume_in_handler = up_in_handler = -1;
    display_rotation = 0;
    SetVolumes(256);
  }
  void TearDown() override {
    DeviceStateGet()->appRunningFlag = 0;
    DeviceSetHooks(nullptr);
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    n7q_test::device_int_answer = -1;
    display_rotation = 0;
    SetVolumes(256);
  }
  static void RegisterNotifications() {
    for (int event = 0; event < 3; ++event)
      ASSERT_EQ(0, n7qDeviceRegister(event, RecordDeviceEvent, static_cast<uintptr_t>(event)));
  }
  // A fresh, empty configuration holding only these settings.
  static void Settings(std::initializer_list<std::pair<const char*, const char*>> settings) {
    ModuleStop(kModConfig);
    ASSERT_EQ(0, ModuleStart(kModConfig));
    for (const auto& kv : settings) ASSERT_EQ(0, ConfigSet("N7Q", kv.first, kv.second, 1));
  }
};

TEST_F(DeviceModuleTest, PauseAndUnpauseReachTheHandlersAndWasPausedAnswersOnce) {
  RegisterNotifications();
  // Notified from the host's poll inside a yield: a dispatch point, so handlers run at once
  // with the event's own data word.
  ThreadRuntimeStateGet()->dispatchPoint = 1;
  EXPECT_EQ(0, n7qDeviceWasPaused());
  DeviceNotify(kNotifyPause, 7);
  EXPECT_EQ(kRunPaused, DeviceStateGet()->deviceRunState);
  EXPECT_EQ(1, n7qDeviceWasPaused());
  EXPECT_EQ(0, n7qDeviceWasPaused());
  DeviceNotify(kNotifyUnpause, 9);
  EXPECT_EQ(kRunRunning, DeviceStateGet()->deviceRunState);
  EXPECT_EQ(0, n7qDeviceWasPaused());
  DeviceNotify(kNotifyPause, 0);
  DeviceNotify(kNotifyUnpause, 0);
  // A pause since the last question counts, even when the device runs again.
  EXPECT_EQ(1, n7qDeviceWasPaused());
  EXPECT_EQ(0, n7qDeviceQuitRequested());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 7}, {1, 9}, {0, 0}, {1, 0}}), device_events);
  ThreadRuntimeStateGet()->dispatchPoint = 0;
}

TEST_F(DeviceModuleTest, RequestQuitUnpausesAPausedDeviceBeforeTheExit) {
  struct Row {
    bool paused;
    std::vector<int> notified;  // HostDeviceNotify kinds
    std::vector<int> handled;   // Device events in handler order, the pause included
  } rows[] = {
      {true, {kNotifyUnpause, kNotifyExit}, {0, 1, 2}},
      {false, {kNotifyExit}, {2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.paused ? "paused" : "running");
    TearDown();
    SetUp();
    RegisterNotifications();
    if (r.paused) DeviceNotify(kNotifyPause, 0);
    n7q_test::notify_kinds.clear();
    n7qDeviceRequestQuit();
    EXPECT_EQ(r.notified, n7q_test::notify_kinds);
    EXPECT_EQ(kRunQuitting, DeviceStateGet()->deviceRunState);
    EXPECT_EQ(1, n7qDeviceQuitRequested());
    EXPECT_EQ(1, ThreadRuntimeStateGet()->yieldInterrupt);
    CallbackDrainQueue();
    std::vector<int> handled;
    for (const auto& e : device_events) handled.push_back(e.first);
    EXPECT_EQ(r.handled, handled);
  }
}

TEST_F(DeviceModuleTest, OverridesComeFromTheConfiguration) {
  n7q_test::device_int_answer = 5;  // the host's architecture and floating-point answers
  struct Row {
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t archBefore;  // override already in place
    int arch;
    const char* archName;
    int vfp;
    int handleCpu;
  } rows[] = {
      {{}, -1, 5, "ARM6", 5, 1},
      {{{"OverrideArch", "2"}, {"OverrideVFP", "0"}, {"HandleCPUExceptions", "0"}}, -1, 2, "ARM5T", 0, 0},
      {{{"OverrideArch", "13"}}, -1, 13, "MIPS", 5, 1},
      {{{"OverrideArch", "14"}}, -1, 14, "", 5, 1},
      // -1 is "no override": the one in place stays.
      {{{"OverrideArch", "-1"}}, 12, 12, "ARM7", 5, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arch);
    ModuleStop(kModConfig);
    ASSERT_EQ(0, ModuleStart(kModConfig));
    for (const auto& kv : r.settings) ASSERT_EQ(0, ConfigSet("N7Q", kv.first, kv.second, 1));
    DeviceState* ds = DeviceStateGet();
    ds->overrideArch = r.archBefore;
    ds->overrideVFP = -1;
    ds->handleCPUExceptions = 1;
    DeviceReadOverrides();
    EXPECT_EQ(r.arch, n7qDeviceGetInt(kDevPropArchitecture));
    EXPECT_STREQ(r.archName, n7qDeviceGetString(kDevPropArchitecture));
    EXPECT_EQ(r.vfp, n7qDeviceGetInt(kDevPropVfp));
    EXPECT_EQ(r.handleCpu, ds->handleCPUExceptions);
  }
}

TEST_F(DeviceModuleTest, SoftKeyPositionsTurnWithTheDisplay) {
  struct Row {
    int8_t overrideA, overrideB;
    int host;      // the host's answer for both properties
    int rotation;
    int a, b;
  } rows[] = {
      {-1, -1, 1, 0, 1, 1},    // no override: the host's position
      {-1, -1, 1, 3, 0, 0},    // advanced by the rotation, modulo 4
      {2, -1, 0, 1, 3, 1},     // A's override, B from the host
      {-1, 3, 0, 2, 2, 1},     // B's override, A from the host
      {0, 3, 2, 3, 3, 2},
      {-1, -1, -1, 2, -1, -1}, // the host's failure is passed on, not turned
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.overrideA) << "," << int(r.overrideB) << " host " << r.host
                                    << " rotation " << r.rotation);
    DeviceStateGet()->softKeyAOverride = r.overrideA;
    DeviceStateGet()->softKeyBOverride = r.overrideB;
    n7q_test::device_int_answer = r.host;
    display_rotation = r.rotation;
    EXPECT_EQ(r.a, n7qDeviceGetInt(kDevPropSoftKeyA));
    EXPECT_EQ(r.b, n7qDeviceGetInt(kDevPropSoftKeyB));
  }
}

TEST_F(DeviceModuleTest, VolumeKeysStepEveryVolume) {
  struct Row {
    const char* steps;  // NumVolumeSteps, nullptr when not set
    int up;
    int before, after;
  } rows[] = {
      {nullptr, 1, 128, 160},  // default 8 steps: 256 / 8
      {"8", 1, 250, 256},      // clamped at 256
      {"8", 0, 20, 0},         // and at 0
      {"4", 0, 128, 64},
      {"3", 1, 0, 85},         // integer division
      {"0", 1, 128, 160},      // 0 or below: the default step count
      {"-2", 0, 128, 96},
      {"300", 1, 128, 128},    // more steps than units: no change
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.steps ? r.steps : "default") << (r.up ? " up " : " down ") << r.before);
    if (r.steps) Settings({{"NumVolumeSteps", r.steps}});
    else Settings({});
    SetVolumes(r.before);
    VolumeKeyPressed(r.up);
    EXPECT_EQ(r.after, n7qSoundGetInt(0));
    EXPECT_EQ(r.after, n7qAudioGetInt(0));
    EXPECT_EQ(r.after, n7qVideoGetInt(0));
  }

  Settings({{"BREWDoNotCallVolumeChangeOnVolKeys", "1"}});
  SetVolumes(128);
  VolumeKeyPressed(1);
  EXPECT_EQ(128, n7qSoundGetInt(0));
}

TEST_F(DeviceModuleTest, AVolumeHandlerRunsFirstAndMayVeto) {
  struct Row {
    int event, up;
    uintptr_t veto;
    int after;
  } rows[] = {
      {17, 1, 0, 160},
      {18, 0, 0, 96},
      {17, 1, 1, 128},
      {18, 0, 1, 128},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.event << " veto " << r.veto);
    CallbackRemoveAll();
    ASSERT_EQ(0, n7qDeviceRegister(r.event, VolumeHandler, r.veto));
    SetVolumes(128);
    volume_in_handler = up_in_handler = -1;
    VolumeKeyPressed(r.up);
    // Queued for the next yield: nothing has changed yet.
    EXPECT_EQ(128, n7qSoundGetInt(0));
    CallbackDrainQueue();
    EXPECT_EQ(r.up, up_in_handler);
    EXPECT_EQ(128, volume_in_handler);
    EXPECT_EQ(r.after, n7qSoundGetInt(0));
    EXPECT_EQ(r.after, n7qAudioGetInt(0));
    EXPECT_EQ(r.after, n7qVideoGetInt(0));
  }
}

TEST(DeviceLanguage, LocalesToLanguageNumbers) {
  struct { const char* locale; int number; } rows[] = {
      {"zh_TW", 25}, {"zh-Hant", 25}, {"zh_CHT", 25}, {"zh_CN", 24}, {"zh", 24}, {"pt_BR", 6},
      {"EN_us", 1}, {"iw_IL", 47}, {"zu", 78}, {"xx", 0}, {"", 0}, {"e", 0},
  };
  for (auto& r : rows) EXPECT_EQ(r.number, LanguageFromLocale(r.locale)) << r.locale;
}

}  // namespace
