// Pointer module on the fake host's 320 x 480 device: the rotation remap, positions a button
// report does not give, repeated wheel presses, motion only when moved, pixel doubling and
// the module-off answers; the DeliveredEvents() events are seen by the application's handlers when the
// event queue is delivered.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "input/pointer_module.h"
#include "memory/memory.h"
#include "module_table.h"
#include "surface/surface_module.h"

namespace {
struct Posted {
  int event;
  PointerButtonEventData data;  // a motion event fills button and down with its x and y
};
std::vector<Posted> delivered;

// The application's handlers of the pointer's button and motion events.
N7Q_APPCALL int OnButton(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  Posted p = {kPointerEventButton, {}};
  memcpy(&p.data, reinterpret_cast<const void*>(data), sizeof(PointerButtonEventData));
  delivered.push_back(p);
  return 0;
}
N7Q_APPCALL int OnMotion(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  Posted p = {kPointerEventMotion, {}};
  memcpy(&p.data, reinterpret_cast<const void*>(data), sizeof(PointerMotionEventData));
  delivered.push_back(p);
  return 0;
}

// What the handlers received so far, the queue delivered first.
std::vector<Posted>& DeliveredEvents() {
  CallbackDrainQueue();
  return delivered;
}
}  // namespace

namespace {

int rotation = 0;
int Rotation() { return rotation; }
const DeviceHooks kHooks = {.displayRotation = Rotation};

constexpr uint32_t kBase = kModTimer | kModCallbacks | kModThreadCore | kModMemory | kModConfig | kModSurface;

class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rotation = 0;
    delivered.clear();
    n7q_test::surface_width = 320;
    n7q_test::surface_height = 480;
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kBase));
    DeviceSetHooks(&kHooks);
    ErrorRecordingEnable();
    // Events are queued while an application runs, for the handlers it registered.
    DeviceStateGet()->appRunningFlag = 1;
    ASSERT_EQ(0, n7qPointerRegister(kPointerEventButton, OnButton, 0));
    ASSERT_EQ(0, n7qPointerRegister(kPointerEventMotion, OnMotion, 0));
  }
  void Start(const char* setting = nullptr) {
    if (setting) ConfigSet("N7Q", setting, "1", 1);
    SurfaceConfigure();
    ASSERT_EQ(0, ModuleStart(kModPointer));
    ASSERT_TRUE(ModuleIsStarted(kModPointer));
  }
  void TearDown() override {
    DeviceSetHooks(nullptr);
    ModuleStop(kAllModules);
    DeviceStateGet()->appRunningFlag = 0;
    LoaderHeapTerminate();
  }
  // A host report at (x, y) with the display turned, and what the application reads.
  struct Remap {
    int rotation, x, y, wantX, wantY;
  };
  template <size_t N>
  static void ExpectReads(const Remap (&cases)[N]) {
    for (const Remap& c : cases) {
      rotation = c.rotation;
      PointerMotion(c.x, c.y, 0);
      n7qPointerUpdate();
      EXPECT_EQ(c.wantX, n7qPointerGetX()) << c.rotation << " " << c.x << "," << c.y;
      EXPECT_EQ(c.wantY, n7qPointerGetY()) << c.rotation << " " << c.x << "," << c.y;
    }
  }
  static ErrorSlot TakeError() {
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ErrorSlot e = trs->errorSlots[kErrPointer];
    trs->errorSlots[kErrPointer] = ErrorSlot{};
    return e;
  }
};

TEST_F(PointerTest, RotationRemap) {
  Start();
  const Remap kCases[] = {
      {0, 10, 20, 10, 20}, {1, 10, 20, 20, 309}, {2, 10, 20, 309, 459}, {3, 10, 20, 459, 10},
      {1, 319, 0, 0, 0},   {3, 0, 479, 0, 0},    {2, 400, 500, 0, 0},  // beyond the device: clamped at 0
  };
  ExpectReads(kCases);
}

TEST_F(PointerTest, MissingCoordinatesKeepTheLivePosition) {
  Start();
  rotation = 1;
  PointerMotion(10, 20, -1);  // (20, 309)
  DeliveredEvents().clear();
  // The device x is missing: after the remap that is the application y.
  PointerMotion(-1, 30, 0);
  ASSERT_EQ(1u, DeliveredEvents().size());
  EXPECT_EQ(30, DeliveredEvents()[0].data.button);  // the motion's x
  EXPECT_EQ(309, DeliveredEvents()[0].data.down);   // its y, kept
  // A down without a position changes the state and reports the last one, without motion.
  DeliveredEvents().clear();
  PointerButton(0, 1, -1, -1);
  ASSERT_EQ(1u, DeliveredEvents().size());
  EXPECT_EQ(kPointerEventButton, DeliveredEvents()[0].event);
  EXPECT_EQ(0, DeliveredEvents()[0].data.button);
  EXPECT_EQ(1, DeliveredEvents()[0].data.down);
  EXPECT_EQ(30, DeliveredEvents()[0].data.x);
  EXPECT_EQ(309, DeliveredEvents()[0].data.y);
  n7qPointerUpdate();
  EXPECT_EQ(3, n7qPointerGetState(0));
}

TEST_F(PointerTest, RepeatedDowns) {
  Start();
  PointerButton(0, 1, 5, 5);
  ASSERT_EQ(2u, DeliveredEvents().size());  // the motion first, then the button
  EXPECT_EQ(kPointerEventMotion, DeliveredEvents()[0].event);
  EXPECT_EQ(kPointerEventButton, DeliveredEvents()[1].event);
  PointerButton(0, 1, 6, 6);  // already down: ignored, no motion either
  EXPECT_EQ(2u, DeliveredEvents().size());
  n7qPointerUpdate();
  EXPECT_EQ(3, n7qPointerGetState(0));
  EXPECT_EQ(5, n7qPointerGetX());

  DeliveredEvents().clear();
  PointerButton(3, 1, -1, -1);
  n7qPointerUpdate();
  PointerButton(3, 1, -1, -1);  // a wheel step again: another event, pressed again
  EXPECT_EQ(2u, DeliveredEvents().size());
  n7qPointerUpdate();
  EXPECT_EQ(3, n7qPointerGetState(3));
  PointerButton(7, 1, -1, -1);  // no such button
  PointerButton(-1, 1, -1, -1);
  EXPECT_EQ(2u, DeliveredEvents().size());
  EXPECT_EQ(5, n7qPointerGetState(5));
  EXPECT_EQ(5, n7qPointerGetState(-1));
}

TEST_F(PointerTest, TapWithinOneFrame) {
  Start();
  PointerButton(0, 1, 1, 1);
  PointerButton(0, 0, 1, 1);
  n7qPointerUpdate();
  EXPECT_EQ(6, n7qPointerGetState(0));
  EXPECT_EQ(6, n7qPointerGetTouchState(0));
  n7qPointerUpdate();
  EXPECT_EQ(0, n7qPointerGetState(0));
}

TEST_F(PointerTest, MotionOnlyIfMoved) {
  Start();
  PointerMotion(100, 100, -1);
  PointerMotion(100, 100, -1);
  EXPECT_EQ(1u, DeliveredEvents().size());
  PointerMotion(100, 100, 0);
  PointerMotion(100, 100, 0);
  EXPECT_EQ(3u, DeliveredEvents().size());
}

TEST_F(PointerTest, PixelDoubling) {
  Start("SurfacePixelDouble");
  PointerButton(0, 1, 101, 51);
  ASSERT_EQ(2u, DeliveredEvents().size());
  EXPECT_EQ(50, DeliveredEvents()[0].data.button);  // motion x
  EXPECT_EQ(25, DeliveredEvents()[0].data.down);
  EXPECT_EQ(50, DeliveredEvents()[1].data.x);
  EXPECT_EQ(25, DeliveredEvents()[1].data.y);
  n7qPointerUpdate();
  EXPECT_EQ(50, n7qPointerGetX());
  EXPECT_EQ(25, n7qPointerGetY());
  EXPECT_EQ(50, n7qPointerGetTouchX(0));
  EXPECT_EQ(25, n7qPointerGetTouchY(0));
}

// Under pixel doubling the host still reports positions on the whole 320 x 480 screen: the
// cap and the rotation work on it, and only what the application reads is halved.
TEST_F(PointerTest, PixelDoublingCapsAndTurnsOnTheWholeScreen) {
  ConfigSet("N7Q", "PointerCapTouchArea", "1", 1);
  Start("SurfacePixelDouble");
  const Remap kCases[] = {
      {0, 300, 400, 150, 200}, {0, 500, 900, 159, 239}, {1, 10, 20, 10, 154},
      {2, 10, 20, 154, 229},   {3, 10, 20, 229, 5},
  };
  ExpectReads(kCases);
}

TEST_F(PointerTest, CapTouchArea) {
  Start("PointerCapTouchArea");
  PointerMotion(500, 900, 0);
  n7qPointerUpdate();
  EXPECT_EQ(319, n7qPointerGetX());
  EXPECT_EQ(479, n7qPointerGetY());
}

TEST_F(PointerTest, TouchQueriesAndProperties) {
  Start();
  PointerMotion(7, 8, 0);
  n7qPointerUpdate();
  EXPECT_EQ(5, n7qPointerGetTouchState(1));
  EXPECT_EQ(0, n7qPointerGetTouchX(1));
  EXPECT_EQ(0, n7qPointerGetTouchY(1));
  EXPECT_EQ(7, n7qPointerGetTouchX(0));
  EXPECT_EQ(8, n7qPointerGetTouchY(0));
  EXPECT_EQ(1, n7qPointerGetInt(0));
  EXPECT_EQ(0, n7qPointerSetInt(1, 1));
  EXPECT_EQ(1, n7qPointerGetInt(1));
  EXPECT_EQ(1, n7qPointerSetInt(2, 1));
  EXPECT_EQ(1, TakeError().code);
}

TEST_F(PointerTest, ModuleOff) {
  // Not started: reports dropped, coordinates refused, states 0 without an error.
  PointerMotion(5, 5, 0);
  PointerButton(0, 1, 5, 5);
  EXPECT_TRUE(DeliveredEvents().empty());
  EXPECT_EQ(1, n7qPointerUpdate());
  EXPECT_EQ(0, n7qPointerGetInt(0));
  int (*const kCoordinates[])() = {
      n7qPointerGetX,
      n7qPointerGetY,
      [] { return n7qPointerGetTouchX(0); },
      [] { return n7qPointerGetTouchY(0); },
  };
  for (auto get : kCoordinates) {
    EXPECT_EQ(0, get());
    ErrorSlot e = TakeError();
    EXPECT_EQ(5, e.code);
    EXPECT_EQ(kErrorLevelRejected, e.level);
  }
  EXPECT_EQ(0, n7qPointerGetState(0));
  EXPECT_EQ(0, n7qPointerGetState(9));
  EXPECT_EQ(0, n7qPointerGetTouchState(1));
  EXPECT_EQ(0, TakeError().code);
}

}  // namespace
