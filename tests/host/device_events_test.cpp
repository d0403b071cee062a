// The Device module's reach into the layer above it: the launch, rotation and volume hooks.
// (The modules' pause, resume and poll entries are rows of the module table.)
#include <gtest/gtest.h>

#include <string>

#include "device/device_module.h"
#include "device/device_state.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {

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
    .displayRotation = Rotation,
    .launch = Launch,
    .volumes = {{GetVolume<0>, SetVolume<0>}, {GetVolume<1>, SetVolume<1>}, {GetVolume<2>, SetVolume<2>}},
};

class DeviceEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::ticks_ms = 5000;
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModMemory));
    DeviceSetHooks(&kHooks);
    launched.clear();
  }
  void TearDown() override {
    DeviceSetHooks(nullptr);
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
};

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
  DeviceSetHooks(nullptr);
  launched.clear();
  EXPECT_EQ(1, n7qDeviceLaunch("next.img", nullptr, nullptr));
  EXPECT_EQ("", launched);
  EXPECT_EQ(0, DisplayRotation());
}

}  // namespace
