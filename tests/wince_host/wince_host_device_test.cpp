// The device roles an image needs: the device starts, the device surface takes the screen's
// size (refused without the main window), the first configuration of a run brings the
// application forward and the device core's stop puts it back to not shown; the data folder
// is always writable; the instruction cache is
// flushed whole through the system, whatever range is named.

#include <gtest/gtest.h>

#include "host/host_device.h"
#include "host/host_platform.h"
#include "host/host_surface.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "wince_api.h"
#include "wince_control.h"

using namespace wce;

namespace {

class DeviceTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    WinceSetScreen(480, 640);
    wcscpy(WinceEntryStateGet()->baseName, u"n7q");
    WinceEntryStateGet()->instanceIdentity = 1;
    *SurfaceDeviceDesc() = SurfaceDesc{};
  }
  void TearDown() override {
    HostSurfaceTerminate();
    if (WinceEntryStateGet()->mainWindow) HostPlatformTerminate();
    WinceHostTest::TearDown();
  }
};

TEST_F(DeviceTest, TheDeviceStartsWithoutAnError) {
  ApplicationThreadEnter();
  EXPECT_EQ(HostDeviceInit(), 0);
  EXPECT_TRUE(ErrorsTaken().empty());
}

TEST_F(DeviceTest, TheDeviceSurfaceTakesTheScreensSize) {
  ApplicationThreadEnter();
  ASSERT_EQ(HostPlatformInit(), 0);
  ASSERT_EQ(HostSurfaceInit(), 0);
  const SurfaceDesc* d = SurfaceDeviceDesc();
  EXPECT_EQ(d->width, 480);
  EXPECT_EQ(d->height, 640);
  EXPECT_EQ(d->type, PixelRGB565);
  EXPECT_EQ(d->pixels, nullptr) << "pixels come with the back end the configuration sets up";
  EXPECT_EQ(HostSurfaceSetInt(0, 1), 0);
  EXPECT_TRUE(ErrorsTaken().empty());
  EXPECT_EQ(HostSurfaceSetInt(3, 1), 1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrSurface, 1, 1}}));
}

TEST_F(DeviceTest, NoMainWindowNoSurface) {
  EXPECT_EQ(HostSurfaceInit(), 1);
  EXPECT_EQ(SurfaceDeviceDesc()->pixels, nullptr);
}

TEST_F(DeviceTest, TheFirstConfigurationBringsTheApplicationForward) {
  WinceEntryState* s = WinceEntryStateGet();
  struct Row {
    int32_t before, after;
  };
  const Row rows[] = {{kActivityNotShown, kActivityForeground},
                      {kActivityForeground, kActivityForeground},
                      {kActivityBackground, kActivityBackground}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.before);
    s->activity = row.before;
    HostSurfaceConfigure(0);
    EXPECT_EQ(s->activity, row.after);
  }
  HostDeviceTerminate(0x10000000);
  EXPECT_EQ(s->activity, kActivityNotShown) << "the next run is shown anew";
}

TEST_F(DeviceTest, TheDataFolderIsWritable) {
  EXPECT_EQ(HostPlatformFolderWritable("\\Storage Card\\G"), 1);
  EXPECT_EQ(HostPlatformFolderWritable(""), 1);
}

TEST_F(DeviceTest, TheWholeCacheIsFlushedWhateverTheRange) {
  static char code[64];
  EXPECT_EQ(HostPlatformCacheFlush(code, sizeof code), 0);
  EXPECT_EQ(HostPlatformCacheFlush(nullptr, 0), 0);
  auto flushes = CallsNamed({"FlushInstructionCache"});
  const uint32_t process = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetCurrentProcess()));
  EXPECT_EQ(flushes, (std::vector<LoggedCall>{{"FlushInstructionCache", {process, 0, 0}},
                                              {"FlushInstructionCache", {process, 0, 0}}}))
      << Describe(flushes);
  WinceFailCall("FlushInstructionCache", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(HostPlatformCacheFlush(code, sizeof code), 1) << "a refused flush is not done";
}

}  // namespace
