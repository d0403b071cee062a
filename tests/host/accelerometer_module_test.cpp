// Accelerometer and Vibra modules on the fake host: fed samples through rotation, scale,
// flips and damping, the settings' limits, the start and stop answers, and the Vibra module
// off as on Linux.
#include <gtest/gtest.h>

#include <stdint.h>

#include "config/config.h"
#include "device/device_module.h"
#include "error_state.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "input/input_modules.h"
#include "memory/memory.h"
#include "module_state.h"
#include "module_table.h"

namespace {

// The modules SetUp starts for every test. Accelerometer and Vibra are left out, so a test can
// first choose the fake host's init answers and the settings, then start them itself.
constexpr uint32_t kBase = kModTimer | kModCallbacks | kModThreadCore | kModMemory | kModConfig;

// What the display rotation hook answers; a test turns the display by assigning it.
int display_rotation = 0;
int Rotation() { return display_rotation; }
const DeviceHooks kHooks = {.displayRotation = Rotation};

struct Setting {
  const char* key;
  const char* value;
};

class AccelerometerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // By default the sensor's init succeeds and the vibrator's fails, so VibraOn has to change its
    // answer before starting the module.
    n7q_test::accelerometer_init_result = 0;
    n7q_test::accelerometer_init_scale = 0;
    n7q_test::accelerometer_start_result = 0;
    n7q_test::accelerometer_starts = 0;
    n7q_test::accelerometer_stops = 0;
    n7q_test::vibra_init_result = 1;
    n7q_test::vibra_vibrates = 0;
    n7q_test::vibra_stops = 0;
    display_rotation = 0;
    DeviceSetHooks(&kHooks);
    // The heap comes up before the modules and goes down after them in TearDown.
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kBase));
    ErrorRecordingEnable();
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    DeviceSetHooks(nullptr);
  }
  // Starts the module with these settings and starts sampling.
  static void Sample(std::initializer_list<Setting> settings) {
    // Settings are in place before the module starts. A failed ASSERT in here returns from Sample
    // only; the calling test goes on.
    for (const Setting& s : settings) ConfigSet("N7Q", s.key, s.value, 1);
    ASSERT_EQ(0, ModuleStart(kModAccelerometer));
    ASSERT_TRUE(ModuleIsStarted(kModAccelerometer));
    ASSERT_EQ(0, n7qAccelerometerStart());
  }
  // Empties the slot as it reads it, so the next call reports only an error recorded since.
  static ErrorSlot TakeError(uint32_t device) {
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ErrorSlot e = trs->errorSlots[device];
    trs->errorSlots[device] = ErrorSlot{};
    return e;
  }
};

// A sample is rotated, scaled by a percentage, flipped and then damped against the previous
// reading, which starts at (0, 0, -1000). With damping 50, x = 1000 gives 500 and z = 0 gives
// -500; the second feed gives 750 and -250. Rotation 1 turns (x, y) into (-y, x), and display and
// setting add up modulo 4: 3 + 2 is 1. In the last row (100, 40) becomes (-40, 100), then (-20,
// 50), then (20, 50). Results too wide for an int stop at plus or minus INT32_MAX.
TEST_F(AccelerometerTest, FeedTable) {
  const struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    int rotation;
    int in[3];
    int feeds;  // how often the sample is fed after the start
    int want[3];
  } kCases[] = {
      {"plain", {}, 0, {10, 20, -990}, 1, {10, 20, -990}},
      {"damping 50", {{"AccelDampingFactor", "50"}}, 0, {1000, 0, 0}, 1, {500, 0, -500}},
      {"damping 50 twice", {{"AccelDampingFactor", "50"}}, 0, {1000, 0, 0}, 2, {750, 0, -250}},
      {"damping 150 is 99", {{"AccelDampingFactor", "150"}}, 0, {1000, 0, 0}, 1, {10, 0, -990}},
      {"damping -5 is 0", {{"AccelDampingFactor", "-5"}}, 0, {1000, 0, 0}, 1, {1000, 0, 0}},
      {"display 1", {}, 1, {100, 0, 7}, 1, {0, 100, 7}},
      {"display 1 y", {}, 1, {0, 100, 7}, 1, {-100, 0, 7}},
      {"display 2", {}, 2, {100, 30, 7}, 1, {-100, -30, 7}},
      {"display 3", {}, 3, {100, 30, 7}, 1, {30, -100, 7}},
      {"setting 1", {{"AccelRotation", "1"}}, 0, {100, 0, 7}, 1, {0, 100, 7}},
      {"display 3 + setting 2 = 1", {{"AccelRotation", "2"}}, 3, {100, 0, 7}, 1, {0, 100, 7}},
      {"display 1 + setting -1 = 0", {{"AccelRotation", "-1"}}, 1, {100, 30, 7}, 1, {100, 30, 7}},
      {"scale 3", {{"AccelScaleFactor", "3"}}, 0, {32767, -32767, 100}, 1, {983, -983, 3}},
      {"scale wide", {{"AccelScaleFactor", "2000000000"}}, 0, {2000000, -2000000, 0}, 1,
       {INT32_MAX, -INT32_MAX, 0}},
      {"flip x", {{"AccelFlipX", "1"}}, 0, {1, 2, 3}, 1, {-1, 2, 3}},
      {"flip y z", {{"AccelFlipY", "1"}, {"AccelFlipZ", "1"}}, 0, {1, 2, 3}, 1, {1, -2, -3}},
      {"rotate then scale then flip", {{"AccelScaleFactor", "50"}, {"AccelFlipX", "1"}}, 1, {100, 40, 0}, 1,
       {20, 50, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    display_rotation = c.rotation;
    Sample(c.settings);
    for (int i = 0; i < c.feeds; i++) AccelerometerFeed(c.in[0], c.in[1], c.in[2]);
    EXPECT_EQ(c.want[0], n7qAccelerometerGetX());
    EXPECT_EQ(c.want[1], n7qAccelerometerGetY());
    EXPECT_EQ(c.want[2], n7qAccelerometerGetZ());
    ModuleStop(kModAccelerometer);
    // The configuration outlives the module's stop, so a row's settings would leak into the next
    // one. "0" acts as unset for each of them, the scale included: the flip rows after the scale
    // rows come out unscaled.
    for (const Setting& s : c.settings) ConfigSet("N7Q", s.key, "0", 1);
  }
}

// The host's own scale is the default of the setting; the setting still wins.
TEST_F(AccelerometerTest, HostScaleIsTheDefault) {
  // A percentage, like the setting: 32767 * 3 / 100 is 983, and the setting's 10 gives 3276, the
  // fraction cut off.
  n7q_test::accelerometer_init_scale = 3;
  Sample({});
  AccelerometerFeed(32767, 0, 0);
  EXPECT_EQ(983, n7qAccelerometerGetX());
  ModuleStop(kModAccelerometer);
  Sample({{"AccelScaleFactor", "10"}});
  AccelerometerFeed(32767, 0, 0);
  EXPECT_EQ(3276, n7qAccelerometerGetX());
}

TEST_F(AccelerometerTest, StartAndStopAnswers) {
  ASSERT_EQ(0, ModuleStart(kModAccelerometer));
  EXPECT_EQ(1, n7qAccelerometerGetInt(0));
  // Readings are 0 until sampling starts, and samples before then are dropped.
  AccelerometerFeed(500, 500, 500);
  EXPECT_EQ(0, n7qAccelerometerGetX());
  EXPECT_EQ(0, n7qAccelerometerGetZ());
  // Stopping when nothing is being sampled answers 1 but records no error.
  EXPECT_EQ(1, n7qAccelerometerStop());
  EXPECT_EQ(0, TakeError(kErrAccelerometer).code);
  EXPECT_EQ(0, n7qAccelerometerStart());
  EXPECT_EQ(1, n7q_test::accelerometer_starts);
  EXPECT_EQ(0, n7qAccelerometerGetX());
  EXPECT_EQ(-1000, n7qAccelerometerGetZ());  // lying flat until the first sample
  AccelerometerFeed(5, 6, 7);
  EXPECT_EQ(0, n7qAccelerometerStart());  // already sampling: nothing reset
  EXPECT_EQ(1, n7q_test::accelerometer_starts);
  EXPECT_EQ(5, n7qAccelerometerGetX());
  EXPECT_EQ(0, n7qAccelerometerStop());
  EXPECT_EQ(1, n7q_test::accelerometer_stops);
  // After a stop the readings go back to 0, not to the flat -1000 that a start sets.
  EXPECT_EQ(0, n7qAccelerometerGetX());
  EXPECT_EQ(1, n7qAccelerometerStop());
  // The host's answers for the other properties.
  EXPECT_EQ(-1, n7qAccelerometerGetInt(1));
  ErrorSlot e = TakeError(kErrAccelerometer);
  EXPECT_EQ(1, e.code);
  EXPECT_EQ(kErrorLevelRejected, e.level);
  // A host start that fails leaves sampling off.
  n7q_test::accelerometer_start_result = 1;
  EXPECT_EQ(1, n7qAccelerometerStart());
  AccelerometerFeed(5, 6, 7);
  EXPECT_EQ(0, n7qAccelerometerGetX());
  EXPECT_EQ(1, n7qAccelerometerStop());
}

TEST_F(AccelerometerTest, NoSensorKeepsTheModuleOff) {
  n7q_test::accelerometer_init_result = 1;
  // The result is not asserted, since the start is meant to leave the module off.
  ModuleStart(kModAccelerometer);
  EXPECT_FALSE(ModuleIsStarted(kModAccelerometer));
  EXPECT_EQ(0, n7qAccelerometerGetInt(0));
  const struct {
    const char* name;
    int (*call)();
    int want;
  } kOff[] = {{"start", n7qAccelerometerStart, 1},
              {"stop", n7qAccelerometerStop, 0},
              {"x", n7qAccelerometerGetX, 0},
              {"y", n7qAccelerometerGetY, 0},
              {"z", n7qAccelerometerGetZ, 0}};
  for (const auto& c : kOff) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, c.call());
    ErrorSlot e = TakeError(kErrAccelerometer);
    EXPECT_EQ(kErrorNotStarted, e.code);
    EXPECT_EQ(kErrorLevelRejected, e.level);
  }
  EXPECT_EQ(0, n7q_test::accelerometer_starts);
}

// Sampling ends with the module; the next start begins flat again.
TEST_F(AccelerometerTest, ModuleStopEndsSampling) {
  Sample({});
  AccelerometerFeed(1, 2, 3);
  ModuleStop(kModAccelerometer);
  // The test never calls n7qAccelerometerStop: the module's own stop has to stop the host's
  // sampling.
  EXPECT_EQ(1, n7q_test::accelerometer_stops);
  ASSERT_EQ(0, ModuleStart(kModAccelerometer));
  EXPECT_EQ(0, n7qAccelerometerGetX());
  EXPECT_EQ(0, n7qAccelerometerGetZ());
}

// A host whose init fails (Linux's does) keeps the Vibra module off, its state block given
// back and cleared.
TEST_F(AccelerometerTest, VibraOff) {
  ModuleStart(kModVibra);
  EXPECT_FALSE(ModuleIsStarted(kModVibra));
  // The claim bit has to be clear, or the block would still count as taken after the failed init.
  EXPECT_EQ(0u, ModuleStateClaimMask() & (1u << kStateBlockVibra));
  EXPECT_EQ(0, VibraStateGet()->enabled);
  EXPECT_EQ(1, n7qVibraVibrate(100, 500));
  ErrorSlot e = TakeError(kErrVibra);
  EXPECT_EQ(kErrorNotStarted, e.code);
  EXPECT_EQ(kErrorLevelRejected, e.level);
  EXPECT_EQ(0, n7qVibraStop());
  EXPECT_EQ(kErrorNotStarted, TakeError(kErrVibra).code);
  // Property 0 answers 0 for a module that is off, without recording an error.
  EXPECT_EQ(0, n7qVibraGetInt(0));
  EXPECT_EQ(0, TakeError(kErrVibra).code);
  // Neither count can go below zero, so a sum of 0 shows that no call reached the host.
  EXPECT_EQ(0, n7q_test::vibra_vibrates + n7q_test::vibra_stops);
  const struct {
    int property;
    bool refused;
  } kProperties[] = {{3, true}, {-1, true}, {2, false}, {1, false}};
  // Properties 1 and 2 are answered even with the module off, and the value read back equals the
  // property's number. A refusal is -1 from the getter and 1 from the setter; the slot is read
  // once, after both calls.
  for (const auto& c : kProperties) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(c.refused ? -1 : c.property, n7qVibraGetInt(c.property));
    EXPECT_EQ(c.refused ? 1 : 0, n7qVibraSetInt(c.property, 1));
    e = TakeError(kErrVibra);
    EXPECT_EQ(c.refused ? 1 : 0, e.code);
  }
}

TEST_F(AccelerometerTest, VibraOn) {
  n7q_test::vibra_init_result = 0;
  ASSERT_EQ(0, ModuleStart(kModVibra));
  EXPECT_EQ(1, VibraStateGet()->enabled);
  EXPECT_EQ(0, n7qVibraVibrate(100, 500));
  EXPECT_EQ(0, n7qVibraStop());
  EXPECT_EQ(1, n7q_test::vibra_vibrates);
  EXPECT_EQ(1, n7q_test::vibra_stops);
  ModuleStop(kModVibra);
  // Stopping the module clears the flag, as a failed init leaves it in VibraOff.
  EXPECT_EQ(0, VibraStateGet()->enabled);
}

}  // namespace
