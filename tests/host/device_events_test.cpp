// The Device module's reach into the modules above it: the pause, resume and poll rows (only
// started modules, in row order) and the launch, rotation and volume hooks.
#include <gtest/gtest.h>

#include <string>

#include "device/device_module.h"
#include "device/device_state.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {

std::string calls;
void KeyPause() { calls += "key-pause "; }
void KeyResume() { calls += "key-resume "; }
void SurfaceResume() { calls += "surface-resume "; }
void SurfacePoll(int64_t) { calls += "surface-poll "; }
void GLPause() { calls += "gl-pause "; }
void GLResume() { calls += "gl-resume "; }

const DeviceModuleEvents kRows[] = {
    {.bit = kModKeyboard, .pause = KeyPause, .resume = KeyResume},
    {.bit = kModSurface, .resume = SurfaceResume, .poll = SurfacePoll},
    {.bit = kModGL, .pause = GLPause, .resume = GLResume},
};

int volume[3];
template <int I>
N7Q_APPCALL int GetVolume(int) { return volume[I]; }
template <int I>
N7Q_APPCALL int SetVolume(int, int value) { return volume[I] = value, 0; }

std::string launched;
int Launch(const char* name, const char*, const char*) {
  launched = name;
  return 0;
}
int Rotation() { return 5; }  // only the low two bits count

const DeviceHooks kHooks = {
    .display_rotation = Rotation,
    .launch = Launch,
    .volumes = {{GetVolume<0>, SetVolume<0>}, {GetVolume<1>, SetVolume<1>}, {GetVolume<2>, SetVolume<2>}},
};

class DeviceEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::ticks_ms = 5000;
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModMemory));
    DeviceSetHooks(&kHooks, kRows, 3);
    calls.clear();
    launched.clear();
  }
  void TearDown() override {
    DeviceSetHooks(nullptr, nullptr, 0);
    DeviceStateGet()->ModuleStartedMask &= ~(kModKeyboard | kModSurface | kModGL);
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
};

TEST_F(DeviceEventsTest, PauseResumeAndPollReachOnlyStartedModulesInRowOrder) {
  DeviceStateGet()->ModuleStartedMask |= kModKeyboard | kModSurface;  // GL not started
  DeviceNotify(kNotifyPause, 0);
  EXPECT_EQ("key-pause ", calls);
  EXPECT_EQ(kRunPaused, DeviceStateGet()->DeviceRunState);
  calls.clear();
  DeviceNotify(kNotifyUnpause, 0);
  EXPECT_EQ("key-resume surface-resume ", calls);
  EXPECT_EQ(kRunRunning, DeviceStateGet()->DeviceRunState);
  calls.clear();
  n7q_test::ticks_ms += 100;  // past the quick-yield window: a full yield
  n7qDeviceYield(0);
  EXPECT_EQ("surface-poll ", calls);
  calls.clear();
  DeviceNotify(kNotifyExit, 0);
  EXPECT_EQ("", calls);
}

TEST_F(DeviceEventsTest, LaunchRotationAndVolumesGoThroughTheHooks) {
  EXPECT_EQ(0, n7qDeviceLaunch("next.img", nullptr, nullptr));
  EXPECT_EQ("next.img", launched);
  EXPECT_EQ(1, DisplayRotation());
  volume[0] = 256, volume[1] = 0, volume[2] = 128;
  VolumeKeyEvent down = {0, 0};
  VolumeKeyApply(kDeviceErrorDevice, 18, &down, 0, 0, 0);
  EXPECT_EQ(224, volume[0]);
  EXPECT_EQ(0, volume[1]);
  EXPECT_EQ(96, volume[2]);

  // Without hooks nothing is called and a launch is refused rather than reported done.
  DeviceSetHooks(nullptr, nullptr, 0);
  launched.clear();
  EXPECT_EQ(1, n7qDeviceLaunch("next.img", nullptr, nullptr));
  EXPECT_EQ("", launched);
  EXPECT_EQ(0, DisplayRotation());
  DeviceNotify(kNotifyPause, 0);
  EXPECT_EQ("", calls);
}

}  // namespace
