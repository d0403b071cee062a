// The Linux host's clock and vibration roles: 64-bit times, the local offset of a few zones
// (read again at the timer's init), the fixed Vibra answers of a device without one, and the
// CPU facts.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "error_state.h"
#include "config/config.h"
#include "host/host_vibra.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "host/host_time.h"
#include "host/host_timer.h"
#include "input/keyboard_module.h"
#include "key_ids.h"
#include "memory/memory.h"
#include "module_table.h"
#include "core_modules_fixture.h"

namespace {

class HostServicesTest : public n7q_test::CoreModulesTest {
 protected:
  static int Level(uint32_t device) { return ThreadRuntimeStateGet()->errorSlots[device].level; }
};

TEST_F(HostServicesTest, UtcMillisecondsAre64Bit) {
  int64_t before = static_cast<int64_t>(time(nullptr)) * 1000;
  int64_t now = HostTimeUtcMs();
  EXPECT_GT(now, int64_t{1} << 40);  // past 32 bits of milliseconds for decades
  EXPECT_GE(now, before);
  EXPECT_LT(now - before, 2000);
}

TEST_F(HostServicesTest, LocalOffsetsOfZones) {
  const char* saved = getenv("TZ");
  struct Row {
    const char* tz;
    int64_t offset;
  } rows[] = {{"UTC0", 0}, {"EST5", -5 * 3600000LL}, {"IST-5:30", 19800000LL},
              {"NPT-5:45", 20700000LL}, {"NST3:30", -12600000LL}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tz);
    setenv("TZ", r.tz, 1);
    ASSERT_EQ(0, HostTimerInit());
    EXPECT_EQ(r.offset, HostTimeLocalOffsetMs());
  }
  if (saved) setenv("TZ", saved, 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(HostServicesTest, TimerProperties) {
  ASSERT_EQ(0, HostTimerInit());
  EXPECT_EQ(1, HostTimerGetInt(0));
  EXPECT_EQ(-1, HostTimerGetInt(3));
  EXPECT_EQ(kErrorLevelRejected, Level(kErrTimer));
  EXPECT_EQ(1, GetError(kErrTimer));
}

TEST_F(HostServicesTest, VibraIsNotAvailable) {
  EXPECT_EQ(1, HostVibraInit());
  EXPECT_EQ(0, HostVibraGetInt(0));
  EXPECT_EQ(0, HostVibraGetInt(2));
  struct Row {
    int property, code;
  } rows[] = {{1, 5}, {2, 5}, {0, 1}, {3, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.property);
    EXPECT_EQ(1, HostVibraSetInt(r.property, 10));
    EXPECT_EQ(kErrorLevelRejected, Level(kErrVibra));
    EXPECT_EQ(r.code, GetError(kErrVibra));
  }
  EXPECT_EQ(1, HostVibraVibrate(100, 500));
  EXPECT_EQ(kErrorLevelExpected, Level(kErrVibra));
  EXPECT_EQ(1000, GetError(kErrVibra));
  HostVibraStop();
  HostVibraPoll(0);
  HostVibraTerminate();
}

}  // namespace

namespace {

// Soft key B is on the left exactly when the keyboard binds abstract key 210 to LSK; the
// other devices' soft-key defaults follow it (the tests' overlay gives no console, so the
// keyboard host opens nothing).
TEST_F(HostServicesTest, SoftKeyBFollowsTheKeyboard) {
  ASSERT_EQ(0, ModuleStart(kModMemory | kModConfig));
  const struct {
    const char* bsk;  // AbsBSK setting, or NULL
    int property11, bsk210;
  } kCases[] = {{nullptr, 0, kKeyRsk}, {"LSK", 1, kKeyLsk}, {"RSK", 0, kKeyRsk}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bsk ? c.bsk : "no setting");
    if (c.bsk) ConfigSet("N7Q", "AbsBSK", c.bsk, 1);
    ASSERT_EQ(0, ModuleStart(kModKeyboard));
    EXPECT_EQ(c.property11, HostDeviceGetInt(kDevPropSoftKeyBLeft));
    EXPECT_EQ(c.bsk210, KeyboardAbsToReal(kKeyAbsLast));
    if (!c.bsk) {
      EXPECT_EQ(kKeyLsk, KeyboardAbsToReal(kKeyAbsAsk));
    }
    ModuleStop(kModKeyboard);
  }
  // With no keyboard binding at all the answer is 0.
  EXPECT_EQ(0, HostDeviceGetInt(kDevPropSoftKeyBLeft));
}

// The device facts come from proc/cpuinfo's Features line, which in the tests' overlay names
// vfp and neon (what qemu-arm emulates): the pixel converters may use the vector unit.
TEST_F(HostServicesTest, CpuFeaturesLineNamesTheVectorUnit) {
  ASSERT_EQ(0, HostDeviceInit());
  EXPECT_EQ(1, HostDeviceGetInt(kDevPropVfp));
  EXPECT_EQ(1, HostPlatformCpuHasVectorUnit());
}

}  // namespace
