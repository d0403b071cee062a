// Surface module on the fake host's memory device: buffer reuse counted at the allocator,
// failed allocations, pending rotations, the host's present and lock, the fixed orientation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string.h>

#include <string>

#include "config/config.h"
#include "error_state.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"

// The Surface module's buffers are the only guarded blocks these tests' steps ask of the fake
// host: its page-aligned allocations are counted, and the next ones can be made to fail.
namespace {
int surface_allocations = 0;
int fail_surface_allocations = 0;
bool fail_os_allocation = false;

int RefuseSurfaceMemory(n7q_test::FakeMemoryRole role, uint32_t size) {
  if (role == n7q_test::kFakeMemoryAlignedAlloc) {
    if (fail_surface_allocations > 0) {
      fail_surface_allocations--;
      return 1;
    }
    surface_allocations++;
  }
  // The headless device is the one block of exactly 320 x 480 x 2 bytes.
  return fail_os_allocation && role == n7q_test::kFakeMemoryAlloc && size == 307200 ? 1 : 0;
}
}  // namespace

namespace {

constexpr uint32_t kModules = kModCallbacks | kModMemory | kModThreadCore | kModConfig | kModSurface;

class SurfaceDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("N7Q_HEADLESS");
    n7q_test::SurfaceFakeReset();
    n7q_test::surface_show_result = 0;
    n7q_test::surface_shows = 0;
    n7q_test::surface_locks = 0;
    surface_allocations = 0;
    fail_surface_allocations = 0;
    fail_os_allocation = false;
    n7q_test::MemoryFakeReset();
    n7q_test::memory_refuse = RefuseSurfaceMemory;
    ASSERT_EQ(0, LoaderHeapInit());
  }
  void Start(uint32_t type = PixelRGB565, int width = 320, int height = 480) {
    n7q_test::surface_type = type;
    n7q_test::surface_width = width;
    n7q_test::surface_height = height;
    // The modules below first, whose heaps are guarded blocks too: only the Surface
    // module's buffers are counted.
    ASSERT_EQ(0, ModuleStart(kModules & ~kModSurface));
    surface_allocations = 0;
    ASSERT_EQ(0, ModuleStart(kModules));
    ErrorRecordingEnable();
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    n7q_test::MemoryFakeReset();
    setenv("N7Q_HEADLESS", "1", 1);
  }
  static ErrorSlot TakeError() {
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ErrorSlot e = trs->errorSlots[kErrSurface];
    trs->errorSlots[kErrSurface] = ErrorSlot{};
    return e;
  }
  static uint32_t DevicePixel32(int x, int y) {
    uint32_t v;
    memcpy(&v, static_cast<uint8_t*>(SurfaceDeviceDesc()->pixels) + y * 1280 + x * 4, 4);
    return v;
  }
};

TEST_F(SurfaceDeviceTest, TheHostFillsTheDevice) {
  Start(PixelXRGB8888);
  EXPECT_EQ(0, SurfaceIsHeadless());
  EXPECT_NE(nullptr, SurfaceDeviceDesc()->pixels);
  EXPECT_EQ(0x445, n7qSurfaceGetInt(6));
  EXPECT_EQ(1280, n7qSurfaceGetInt(7));
  // The first surface is 0x422: a buffer of its own on a 0x445 device.
  EXPECT_EQ(0x422, n7qSurfaceGetInt(3));
  EXPECT_EQ(640, n7qSurfaceGetInt(2));
  EXPECT_EQ(1, surface_allocations);
  // The pointer locks the device once until the next present.
  n7qSurfacePtr();
  n7qSurfacePtr();
  EXPECT_EQ(1, n7q_test::surface_locks);
  uint16_t* p = static_cast<uint16_t*>(n7qSurfacePtr());
  p[0] = 0xFFFF;
  p[320 * 480 - 1] = 0x001F;
  EXPECT_EQ(0, n7qSurfaceShow());
  EXPECT_EQ(1, n7q_test::surface_shows);
  EXPECT_EQ(0xFFF8FCF8u, DevicePixel32(0, 0));
  EXPECT_EQ(0xFF0000F8u, DevicePixel32(319, 479));
  n7qSurfacePtr();
  EXPECT_EQ(2, n7q_test::surface_locks);
  // The host's answer is the show's.
  n7q_test::surface_show_result = 1;
  EXPECT_EQ(1, n7qSurfaceShow());
  // Properties other than 0 are the host's to refuse.
  EXPECT_EQ(0, n7qSurfaceSetInt(0, 5));
  EXPECT_EQ(1, n7qSurfaceSetInt(3, 5));
  EXPECT_EQ(1, TakeError().code);
}

// Set-ups alternate between device-format memory and a buffer of their own: the buffer
// waits as the spare and is taken back instead of allocating again.
TEST_F(SurfaceDeviceTest, BuffersAreReused) {
  Start(PixelXRGB8888);
  void* first = n7qSurfacePtr();
  ASSERT_EQ(1, surface_allocations);
  ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 0));
  EXPECT_EQ(SurfaceDeviceDesc()->pixels, n7qSurfacePtr());
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 0));
  EXPECT_EQ(first, n7qSurfacePtr());
  EXPECT_EQ(1, surface_allocations);
  // The same set-up again changes nothing.
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 640, nullptr, 4));
  EXPECT_EQ(first, n7qSurfacePtr());
  EXPECT_EQ(1, surface_allocations);
  // Another pitch: a new buffer, the first becomes the spare...
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 1));
  void* turned = n7qSurfacePtr();
  EXPECT_NE(first, turned);
  EXPECT_EQ(2, surface_allocations);
  // ...and the two swap places from then on.
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 0));
  EXPECT_EQ(first, n7qSurfacePtr());
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 3));
  EXPECT_EQ(turned, n7qSurfacePtr());
  EXPECT_EQ(2, surface_allocations);
  // A caller's buffer: the owned one waits as the spare.
  std::vector<uint8_t> mine(480 * 320 * 2);
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, mine.data(), 1));
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 1));
  EXPECT_EQ(turned, n7qSurfacePtr());
  EXPECT_EQ(2, surface_allocations);
}

TEST_F(SurfaceDeviceTest, DoubleBufferKeptWhileItsSizeHolds) {
  Start(PixelRGB565);
  ConfigSet(N7Q_CONFIG_MAIN_SECTION, "DoubleBuffer", "1", 1);
  SurfaceConfigure();
  EXPECT_EQ(0, n7q_test::surface_configure_value);
  void* back = n7qSurfacePtr();
  EXPECT_NE(SurfaceDeviceDesc()->pixels, back);
  EXPECT_EQ(1, surface_allocations);
  ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 0));
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 0));
  EXPECT_EQ(back, n7qSurfacePtr());
  EXPECT_EQ(2, surface_allocations);  // the 0x445 buffer only
  static_cast<uint16_t*>(back)[5] = 0x1234;
  ASSERT_EQ(0, n7qSurfaceShow());
  uint16_t shown;
  memcpy(&shown, static_cast<uint8_t*>(SurfaceDeviceDesc()->pixels) + 10, 2);
  EXPECT_EQ(0x1234, shown);
}

// A set-up whose buffer cannot be had fails with the surfaces as they were, and the next
// present shows the previous buffer.
TEST_F(SurfaceDeviceTest, FailedAllocationKeepsThePreviousSurface) {
  Start(PixelXRGB8888);
  ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 0));  // the first buffer is the spare now
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 0));
  uint16_t* before = static_cast<uint16_t*>(n7qSurfacePtr());
  const struct {
    uint32_t type;
    int32_t pitch, direction;
  } kCases[] = {{0x422, 0, 1}, {0x421, 0, 0}, {0x422, 1280, 0}, {0x847, 0, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " pitch " << c.pitch);
    fail_surface_allocations = 1;
    EXPECT_EQ(1, n7qSurfaceSetup(c.type, c.pitch, nullptr, c.direction));
    ErrorSlot e = TakeError();
    EXPECT_EQ(8, e.code);
    EXPECT_EQ(2, e.level);
    EXPECT_EQ(before, n7qSurfacePtr());
    EXPECT_EQ(0x422, n7qSurfaceGetInt(3));
    EXPECT_EQ(640, n7qSurfaceGetInt(2));
    EXPECT_EQ(320, n7qSurfaceGetInt(0));
    EXPECT_EQ(0, n7qSurfaceGetInt(8));
    EXPECT_EQ(0, SurfaceDisplayRotation());
    before[0] = 0x07E0;
    ASSERT_EQ(0, n7qSurfaceShow());
    EXPECT_EQ(0xFF00FC00u, DevicePixel32(0, 0));
    before[0] = 0;
  }
  // The spare is still there: the 0x445 device set-up and back need nothing new.
  int allocated = surface_allocations;
  ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 0));
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 0));
  EXPECT_EQ(before, n7qSurfacePtr());
  EXPECT_EQ(allocated, surface_allocations);
}

TEST_F(SurfaceDeviceTest, FailedDoubleBufferKeepsTheDeviceSurface) {
  Start(PixelRGB565);
  void* device = SurfaceDeviceDesc()->pixels;
  EXPECT_EQ(device, n7qSurfacePtr());
  fail_surface_allocations = 1;
  ConfigSet(N7Q_CONFIG_MAIN_SECTION, "DoubleBuffer", "1", 1);
  SurfaceConfigure();
  ErrorSlot e = TakeError();
  EXPECT_EQ(8, e.code);
  EXPECT_EQ(1, e.level);
  EXPECT_EQ(device, n7qSurfacePtr());
  EXPECT_EQ(0, n7qSurfaceShow());
  // The next set-up gets its double buffer.
  ASSERT_EQ(0, n7qSurfaceSetup(0x422, 0, nullptr, 0));
  EXPECT_NE(device, n7qSurfacePtr());
}

// A rotation for later: the next show applies it and presents nothing.
TEST_F(SurfaceDeviceTest, PendingRotationMakesTheNextShowReturnOne) {
  Start(PixelXRGB8888);
  SurfaceSetRotation(1, 0);
  EXPECT_EQ(0, n7qSurfaceGetInt(11));
  EXPECT_EQ(1, n7qSurfaceShow());
  EXPECT_EQ(0, n7q_test::surface_shows);
  EXPECT_EQ(1, n7qSurfaceGetInt(11));
  EXPECT_EQ(480, n7qSurfaceGetInt(0));
  EXPECT_EQ(0, n7qSurfaceShow());
  EXPECT_EQ(1, n7q_test::surface_shows);
}

TEST_F(SurfaceDeviceTest, FixedOrientationTurnsAPortraitDevice) {
  Start(PixelXRGB8888);
  ConfigSet(N7Q_CONFIG_MAIN_SECTION, "FixScreenOrientation", "2", 1);
  SurfaceConfigure();
  EXPECT_EQ(2, n7q_test::surface_configure_value);
  EXPECT_EQ(1, n7qSurfaceGetInt(11));
  EXPECT_EQ(1, SurfaceDisplayRotation());
  EXPECT_EQ(480, n7qSurfaceGetInt(0));
  EXPECT_EQ(320, n7qSurfaceGetInt(1));
}

TEST_F(SurfaceDeviceTest, QuantisedDeviceSizes) {
  Start(PixelRGB565, 300, 2);
  EXPECT_EQ(320, n7qSurfaceGetInt(12));
  EXPECT_EQ(128, n7qSurfaceGetInt(13));
  ModuleStop(kAllModules);
  Start(PixelRGB565, 5000, 2);
  EXPECT_EQ(5000, n7qSurfaceGetInt(12));
}

TEST_F(SurfaceDeviceTest, HardwareFlipMovesTheDeviceSurface) {
  Start(PixelRGB565);
  void* device = SurfaceDeviceDesc()->pixels;
  ASSERT_EQ(device, n7qSurfacePtr());
  std::vector<uint8_t> back(640 * 480);
  SurfaceDevicePixelsSet(back.data());
  EXPECT_EQ(back.data(), SurfaceDeviceDesc()->pixels);
  EXPECT_EQ(back.data(), n7qSurfacePtr());
  // A surface of its own stays where it is.
  ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 0));
  void* own = n7qSurfacePtr();
  SurfaceDevicePixelsSet(device);
  EXPECT_EQ(own, n7qSurfacePtr());
}

TEST_F(SurfaceDeviceTest, StartFailures) {
  n7q_test::surface_init_result = 1;
  EXPECT_NE(0, SurfaceInit());
  SurfaceTerminate();
  n7q_test::surface_init_result = 0;
  // Headless without its 307200-byte device: the start fails.
  setenv("N7Q_HEADLESS", "1", 1);
  fail_os_allocation = true;
  static std::string report;
  report.clear();
  MemoryReportSinkSet([](const char* text) { report += text; });
  MemoryOutOfMemoryFlagClear();
  EXPECT_EQ(1, SurfaceInit());
  MemoryReportSinkSet(nullptr);
  EXPECT_EQ(nullptr, SurfaceDeviceDesc()->pixels);
  EXPECT_EQ("Out of memory in n7qMallocOS allocating 307200 bytes", report);
  EXPECT_EQ(1, MemoryOutOfMemoryFlag());
  MemoryOutOfMemoryFlagClear();
  SurfaceTerminate();
  fail_os_allocation = false;
  EXPECT_EQ(0, SurfaceInit());
  EXPECT_EQ(1, SurfaceIsHeadless());
  SurfaceTerminate();
}

}  // namespace
