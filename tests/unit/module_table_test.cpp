// Module table: start order per phase, stop order, Disable switches, failure rules, claims.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "module_state.h"
#include "module_table.h"
#include "os/os_thread.h"
#include "startup/module_rows.h"

#if N7Q_HOST_BUILD
#include "host_fake_control.h"

// From the address sanitizer's runtime, which the host build always links.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::vector<std::string> calls;
ModuleEntry rows[32];
int row_count;
const ModuleEntry* real_rows;
int fail_init_of = -1;               // row index whose init fails
int set_config_in_init_of = -1;      // row index whose init stores a setting
const char* config_key_to_set = nullptr;

template <int N>
int RecordingInit() {
  calls.push_back(std::string("init ") + real_rows[N].name);
  if (N == set_config_in_init_of && config_key_to_set) ConfigSet("N7Q", config_key_to_set, "1", 1);
  return N == fail_init_of ? 1 : 0;
}

template <int N>
void RecordingStop() {
  calls.push_back(std::string("stop ") + real_rows[N].name);
}


template <int N>
void RecordingPause() {
  calls.push_back(std::string("pause ") + real_rows[N].name);
}

// With the run state at the time.
template <int N>
void RecordingResume() {
  calls.push_back(std::string("resume ") + real_rows[N].name + " " + std::to_string(DeviceStateGet()->deviceRunState));
}

template <int N>
void RecordingPoll(int64_t now) {
  calls.push_back(std::string("poll ") + real_rows[N].name + " " + std::to_string(now));
}

template <int... N>
void FillRows(std::integer_sequence<int, N...>) {
  ((rows[N].init = RecordingInit<N>, rows[N].stop = RecordingStop<N>), ...);
}

template <int... N>
void FillDeviceEntries(std::integer_sequence<int, N...>) {
  ((rows[N].pause = RecordingPause<N>, rows[N].resume = RecordingResume<N>, rows[N].poll = RecordingPoll<N>), ...);
}

class ModuleTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    real_rows = ModuleTableRows(&row_count);
    ASSERT_EQ(23, row_count);
    for (int i = 0; i < row_count; ++i) rows[i] = real_rows[i];
    FillRows(std::make_integer_sequence<int, 23>());
    ModuleTableOverride(rows, row_count);
    calls.clear();
    fail_init_of = -1;
    set_config_in_init_of = -1;
    config_key_to_set = nullptr;
    // The recording rows replace Config's init: the store itself is started here.
    ASSERT_EQ(0, ConfigInit());
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    ModuleTableOverride(nullptr, 0);
    ConfigTerminate();
  }
  static int RowOf(const char* name) {
    for (int i = 0; i < row_count; ++i)
      if (std::string(real_rows[i].name) == name) return i;
    return -1;
  }
  static std::vector<std::string> Named(const char* prefix, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names) out.push_back(std::string(prefix) + n);
    return out;
  }
};

TEST_F(ModuleTableTest, PhasesStartInTableOrder) {
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  EXPECT_EQ(Named("init ", {"File", "Debug", "Fibre", "ThreadCore", "Surface", "Ext", "Config", "Timer",
                            "Compression"}),
            calls);
  calls.clear();
  ASSERT_EQ(0, ModuleStart(kPhase2Modules));
  EXPECT_EQ(Named("init ", {"Callbacks", "Crypto", "Error", "Socket", "SecureStorage", "Vibra", "Keyboard",
                            "Pointer", "Accelerometer", "Sound", "Audio", "Video", "GL"}),
            calls);
  EXPECT_EQ(0, ModuleIsStarted(kModMemory));
  calls.clear();
  ASSERT_EQ(0, ModuleStart(kPhase3Modules));
  EXPECT_EQ(Named("init ", {"Memory"}), calls);
}

TEST_F(ModuleTableTest, StopRunsInItsOwnOrderAndEndsTheDeviceCore) {
  ASSERT_EQ(0, ModuleStart(kAllModules));
  EXPECT_EQ(1, ModuleIsStarted(kModDeviceCore));
  calls.clear();
  ModuleStop(kAllModules);
  EXPECT_EQ(Named("stop ", {"Video", "Audio", "Sound", "Pointer", "Accelerometer", "Keyboard", "GL", "Vibra",
                            "Timer", "SecureStorage", "Socket", "Config", "Error", "Memory", "Crypto", "Ext",
                            "Surface", "Debug", "File", "Compression", "Callbacks", "ThreadCore", "Fibre"}),
            calls);
  EXPECT_EQ(0, ModuleIsStarted(kAllModules));
}

TEST_F(ModuleTableTest, StartingStartedModulesCallsNoInitAgain) {
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  calls.clear();
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  EXPECT_TRUE(calls.empty());
}

TEST_F(ModuleTableTest, StoppingOneModuleLeavesTheRestRunning) {
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  calls.clear();
  ModuleStop(kModTimer);
  EXPECT_EQ(Named("stop ", {"Timer"}), calls);
  EXPECT_EQ(0, ModuleIsStarted(kModTimer));
  EXPECT_EQ(1, ModuleIsStarted(kModFile));
  EXPECT_EQ(1, ModuleIsStarted(kModDeviceCore));
}

TEST_F(ModuleTableTest, StoppingTheDeviceCoreStopsEveryStartedModuleFirst) {
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  calls.clear();
  ModuleStop(kModDeviceCore);
  EXPECT_EQ(Named("stop ", {"Timer", "Config", "Ext", "Surface", "Debug", "File", "Compression", "ThreadCore",
                            "Fibre"}),
            calls);
  EXPECT_EQ(0, ModuleIsStarted(kAllModules));
  // The next start is a first start again, and a full stop after it reaches every module.
  calls.clear();
  ASSERT_EQ(0, ModuleStart(kModTimer | kModFile));
  EXPECT_EQ(Named("init ", {"File", "Timer"}), calls);
  calls.clear();
  ModuleStop(kAllModules);
  EXPECT_EQ(Named("stop ", {"Timer", "File"}), calls);
}

#if N7Q_HOST_BUILD
// A host with its own order of a step's polls is followed; rows it does not name are not polled.
TEST_F(ModuleTableTest, PollsFollowTheHostsOrderWhenItGivesOne) {
  FillDeviceEntries(std::make_integer_sequence<int, 23>());
  static const uint32_t order[] = {kModVideo, kModAudio, kModSound, kModSocket, kModKeyboard, 0};
  n7q_test::host_traits.pollOrder = order;
  ModulePollAll(7);
  n7q_test::TraitsReset();
  EXPECT_EQ((std::vector<std::string>{"poll Video 7", "poll Audio 7", "poll Sound 7", "poll Socket 7",
                                      "poll Keyboard 7"}),
            calls);
}

// Every stop of the device core gives the display back first, and only that stop.
TEST_F(ModuleTableTest, EveryDeviceCoreStopReleasesTheDisplay) {
  n7q_test::release_display_calls = 0;
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(0, ModuleStart(kPhase1Modules));
    ModuleStop(kModTimer);
    EXPECT_EQ(run - 1, n7q_test::release_display_calls);
    ModuleStop(kAllModules);
    EXPECT_EQ(run, n7q_test::release_display_calls);
  }
}

// A host with nothing of the display to give back (loader_linux) offers no releaseDisplay: the
// device core still stops.
TEST_F(ModuleTableTest, ADeviceCoreStopGoesOnWhenTheHostGivesNothingBack) {
  n7q_test::host_traits.releaseDisplay = nullptr;
  n7q_test::release_display_calls = 0;
  int started = ModuleStart(kPhase1Modules);
  ModuleStop(kAllModules);
  uint32_t left = DeviceStateGet()->moduleStartedMask;
  n7q_test::TraitsReset();
  ASSERT_EQ(0, started);
  EXPECT_EQ(0u, left & kModDeviceCore);
  EXPECT_EQ(0, n7q_test::release_display_calls);
}

// The fake host's HostDeviceInit can fail; the real one cannot.
TEST_F(ModuleTableTest, FailedHostDeviceInitLeavesNothingBehind) {
  TlsKey probe = TlsKeyCreate();
  TlsKeyDelete(probe);
  size_t allocated = __sanitizer_get_current_allocated_bytes();
  n7q_test::device_init_result = 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(1, ModuleStart(kPhase1Modules));
    EXPECT_EQ(0, ModuleIsStarted(kAllModules));
    EXPECT_TRUE(calls.empty());
  }
  n7q_test::device_init_result = 0;
  // Neither the wait semaphore nor the thread-state key outlived the failed starts.
  EXPECT_EQ(allocated, __sanitizer_get_current_allocated_bytes());
  EXPECT_EQ(nullptr, DeviceStateGet()->waitSemaphore);
  TlsKey next = TlsKeyCreate();
  EXPECT_EQ(probe, next);
  TlsKeyDelete(next);

  ASSERT_EQ(0, ModuleStart(kModTimer));
  EXPECT_EQ(1, ModuleIsStarted(kModDeviceCore));
  EXPECT_NE(nullptr, DeviceStateGet()->waitSemaphore);
}
#endif

TEST_F(ModuleTableTest, DisableSwitchesAreReadJustBeforeEachInit) {
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  // Loaded between the phases, as the start-up sequence does: phase-1 switches come too late.
  ConfigSet("N7Q", "DisableSocket", "1", 1);
  ConfigSet("N7Q", "DisableFile", "1", 1);
  // Keyboard's init sets a switch for Pointer, the row right after it.
  set_config_in_init_of = RowOf("Keyboard");
  config_key_to_set = "DisablePointer";
  calls.clear();
  ASSERT_EQ(0, ModuleStart(kPhase2Modules));
  EXPECT_EQ(0, ModuleIsStarted(kModSocket));
  EXPECT_EQ(0, ModuleIsStarted(kModPointer));
  EXPECT_EQ(1, ModuleIsStarted(kModKeyboard));
  EXPECT_EQ(1, ModuleIsStarted(kModFile));
  for (const std::string& c : calls) {
    EXPECT_NE("init Socket", c);
    EXPECT_NE("init Pointer", c);
  }
}

TEST_F(ModuleTableTest, RequiredFailureStopsTheStartOptionalFailureDoesNot) {
  fail_init_of = RowOf("Ext");
  EXPECT_EQ(1, ModuleStart(kPhase1Modules));
  EXPECT_EQ(1, ModuleIsStarted(kModSurface));
  EXPECT_EQ(0, ModuleIsStarted(kModExt));
  EXPECT_EQ(0, ModuleIsStarted(kModConfig));
  EXPECT_EQ("init Ext", calls.back());
  ModuleStop(kAllModules);

  fail_init_of = RowOf("Sound");
  EXPECT_EQ(0, ModuleStart(kAllModules));
  EXPECT_EQ(0, ModuleIsStarted(kModSound));
  EXPECT_EQ(1, ModuleIsStarted(kModAudio));
  EXPECT_EQ(1, ModuleIsStarted(kModCompression));
}

TEST_F(ModuleTableTest, IsStartedAnswersForAnyBit) {
  ASSERT_EQ(0, ModuleStart(kModPointer));
  EXPECT_EQ(1, ModuleIsStarted(kModSurface | kModKeyboard | kModPointer));
  EXPECT_EQ(0, ModuleIsStarted(kModSurface | kModKeyboard));
}

// The Device module tells the modules through their rows: every row, started or not, in
// start order; at a resume the keys are released and the surface invalidated while the device
// is still paused, and the other rows follow once it runs again; the polls go in the list's
// poll order, which keeps socket and sound work first.
TEST_F(ModuleTableTest, PauseResumeReachEveryRowInStartOrderAndPollsGoInPollOrder) {
  FillDeviceEntries(std::make_integer_sequence<int, 23>());
  std::vector<std::string> names;
  for (int i = 0; i < row_count; ++i) names.push_back(real_rows[i].name);
  auto Expected = [&](const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(prefix + n + suffix);
    return out;
  };
  ASSERT_EQ(0, ModuleStart(kModTimer));
  calls.clear();
  DeviceNotify(kNotifyPause, 0);
  EXPECT_EQ(Expected("pause ", ""), calls);
  EXPECT_EQ(kRunPaused, DeviceStateGet()->deviceRunState);
  calls.clear();
  DeviceNotify(kNotifyUnpause, 0);
  std::vector<std::string> resumed = {"resume Keyboard 3", "resume Surface 3"};
  for (const std::string& n : names)
    if (n != "Keyboard" && n != "Surface") resumed.push_back("resume " + n + " 5");
  EXPECT_EQ(resumed, calls);
  EXPECT_EQ(kRunRunning, DeviceStateGet()->deviceRunState);
  calls.clear();
  ModulePollAll(1234);
  const std::vector<std::string> pollOrder = {"poll Socket 1234", "poll Sound 1234",         "poll Video 1234",
                                              "poll Audio 1234",  "poll Vibra 1234",         "poll Accelerometer 1234",
                                              "poll Keyboard 1234", "poll Ext 1234"};
  EXPECT_EQ(pollOrder, calls);
}

TEST(ModuleTableRows, DeviceEntriesOfTheList) {
  int count = 0;
  const ModuleEntry* t = ModuleTableRows(&count);
  std::string paused, resumed, polled;
  for (int i = 0; i < count; ++i) {
    if (t[i].pause) paused += std::string(t[i].name) + " ";
    if (t[i].resume) resumed += std::string(t[i].name) + " ";
    if (t[i].poll) polled += std::string(t[i].name) + " ";
  }
  EXPECT_EQ("GL ", paused);
  EXPECT_EQ("Surface Keyboard GL ", resumed);
  EXPECT_EQ("Ext Socket Vibra Keyboard Accelerometer Sound Audio Video ", polled);
}

TEST(ModuleTableRows, BitsBlocksAndRulesMatchTheTable) {
  int count = 0;
  const ModuleEntry* t = ModuleTableRows(&count);
  ASSERT_EQ(23, count);
  uint32_t seen = 0;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(0u, seen & t[i].bit) << t[i].name;
    seen |= t[i].bit;
    EXPECT_EQ(std::string("Disable") + t[i].name, t[i].disableSwitch);
    EXPECT_EQ(i < 12 ? kModuleRequired : kModuleOptional, t[i].rule) << t[i].name;
  }
  // Bits that belong to no module stay clear.
  EXPECT_EQ(0u, seen & (0x8u | 0x400u | 0x800u | 0x1000u | 0x8000u | 0x400000u | 0x800000u | 0x40000000u));
  EXPECT_EQ(kModCallbacks, t[0].bit);
  EXPECT_EQ(3, t[0].stateBlock);
  EXPECT_EQ(kModCompression, t[22].bit);
  EXPECT_EQ(21u, t[22].errorDevice);
}

TEST(ModuleTableRows, NothingStartsBeforeTheRowsAreRegistered) {
  ModuleTableSetRows(nullptr, 0);
  EXPECT_EQ(1, ModuleStart(kModTimer));
  EXPECT_EQ(0, ModuleIsStarted(kModTimer | kModDeviceCore));
  ModuleRowsRegister();
  ASSERT_EQ(0, ModuleStart(kModTimer));
  EXPECT_EQ(1, ModuleIsStarted(kModTimer));
  ModuleStop(kAllModules);
}

TEST(ModuleStateBlocks, ClaimZeroesOnlyTheFirstTime) {
  unsigned char block[16];
  for (auto& b : block) b = 0xAB;
  ModuleStateSet(7, block, sizeof(block));
  EXPECT_EQ(0, block[3]);
  block[3] = 0x55;
  ModuleStateSet(7, block, sizeof(block));
  EXPECT_EQ(0x55, block[3]);
  EXPECT_NE(0u, ModuleStateClaimMask() & (1u << 7));
  ModuleStateClear(7, block, sizeof(block));
  EXPECT_EQ(0u, ModuleStateClaimMask() & (1u << 7));
  block[3] = 0x66;
  ModuleStateSet(7, block, sizeof(block));
  EXPECT_EQ(0, block[3]);
  ModuleStateClear(7, block, sizeof(block));

  // Ids of 32 and above have no claim bit: every claim zeroes.
  uint32_t before = ModuleStateClaimMask();
  block[0] = 1;
  ModuleStateSet(40, block, sizeof(block));
  EXPECT_EQ(0, block[0]);
  block[0] = 1;
  ModuleStateSet(40, block, sizeof(block));
  EXPECT_EQ(0, block[0]);
  EXPECT_EQ(before, ModuleStateClaimMask());
}

}  // namespace
