// Surface module on its headless 320 x 480 memory device: set-up rules, orientation, the
// dirty rectangle, presenting, Surface events 0 and 1, pixel doubling and the surface facts
// the configuration reader gets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "config/wqt_parser.h"
#include "error_state.h"
#include "files/file_module.h"
#include "host/host_upcalls.h"
#include "memory/memory.h"
#include "module_table.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"

namespace {

// Drives the surface module from set-up to present and judges the result by reading the device's
// memory back as 16-bit pixels. The usual path is n7qSurfaceSetup, a known fill of the application
// surface, a zeroed device, n7qSurfaceShow, then a pixel comparison. The two event callbacks copy
// their payload into the shared events array, and blit_answer decides what the blit callback
// returns. The fixture resets both and starts the modules before a test body runs. Errors are
// taken out of the thread's slot as they are checked, so a test must collect them in the order it
// causes them.
struct Recorded {
  int calls = 0;
  SurfaceBlitEvent blit{};
  SurfaceRotationEvent rotation{};
};
// Indexed by event number: 0 for the blit, 1 for the rotation. Tests that restart the modules or
// loop over cases must reset the slot themselves before they check calls.
Recorded events[2];
int blit_answer = 0;

// The first argument carries the event's address. The event is copied so that the test can still
// examine it after n7qSurfaceShow has returned.
N7Q_APPCALL int OnBlit(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  events[0].calls++;
  events[0].blit = *reinterpret_cast<SurfaceBlitEvent*>(data);
  return blit_answer;
}
N7Q_APPCALL int OnRotation(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  events[1].calls++;
  events[1].rotation = *reinterpret_cast<SurfaceRotationEvent*>(data);
  return 0;
}

// Also used by the blit event test, which stops and starts the modules for each case and needs the
// same set again.
constexpr uint32_t kModules = kModCallbacks | kModMemory | kModThreadCore | kModConfig | kModFile | kModSurface;

class SurfaceModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before ModuleStart, so that the surface module already finds it while starting. The heap
    // comes before the modules for the same reason, and TearDown undoes the two in reverse order.
    setenv("N7Q_HEADLESS", "1", 1);
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModules));
    ErrorRecordingEnable();
    events[0] = events[1] = Recorded{};
    blit_answer = 0;
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
  // Reads and clears in one step, so the next call reports only what was raised in between.
  // Without the clearing, an expected refusal would show up again in a later check for no error.
  static ErrorSlot TakeError() {
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ErrorSlot e = trs->errorSlots[kErrSurface];
    trs->errorSlots[kErrSurface] = ErrorSlot{};
    return e;
  }
  // Asks for the descriptor on every call instead of keeping the pointer, because a test may
  // restart the modules halfway.
  static uint8_t* Device() { return static_cast<uint8_t*>(SurfaceDeviceDesc()->pixels); }
  // The headless device memory is 320 x 480 x 2 bytes whatever the halved descriptor says.
  static uint16_t DevicePixel(int x, int y) { return static_cast<uint16_t>(PixelRead(Device() + y * 640 + x * 2, 2)); }
  // Fills the application surface with a value per pixel that is never 0 on the device.
  static void FillApplication() {
    // Size, pitch and type are queried, not assumed, so the same fill serves plain and
    // pixel-doubled surfaces.
    uint8_t* p = static_cast<uint8_t*>(n7qSurfacePtr());
    int w = n7qSurfaceGetInt(0), h = n7qSurfaceGetInt(1), pitch = n7qSurfaceGetInt(2);
    uint32_t type = static_cast<uint32_t>(n7qSurfaceGetInt(3));
    // Each channel stays within 8 to 247. Even the lowest value survives the cut to five bits (8
    // >> 3 = 1), which lets a zeroed device pixel mean "not written".
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        PixelWrite(p + y * pitch + x * PixelBytes(type), PixelBytes(type),
                   PixelPack(type, 8 + (x * 7) % 240, 8 + (y * 5) % 240, 8 + ((x + y) * 3) % 240));
  }
  // The device pixel the application pixel (x, y) becomes when unrotated and equal.
  static uint16_t Expected(int x, int y) {
    // Must keep the same formula as FillApplication. For (319, 479) red is 8 + 2233 % 240 = 81 and
    // green is 8 + 2395 % 240 = 243.
    return static_cast<uint16_t>(PixelPack(PixelRGB565, 8 + (x * 7) % 240, 8 + (y * 5) % 240, 8 + ((x + y) * 3) % 240));
  }
};

TEST_F(SurfaceModuleTest, HeadlessDeviceAndProperties) {
  const struct {
    int32_t property, value;
  } kProperties[] = {{0, 320}, {1, 480}, {2, 640}, {3, 0x422}, {4, 320}, {5, 480}, {6, 0x422},
                     {7, 640}, {8, 0},   {9, 0},   {10, 1},    {11, 0},   {12, 320}, {13, 480}};
  for (const auto& p : kProperties) EXPECT_EQ(p.value, n7qSurfaceGetInt(p.property)) << p.property;
  EXPECT_EQ(0, TakeError().code);
  // 14 is the first number past the valid properties. The -1 alone could be mistaken for a value,
  // so the recorded error is checked as well.
  EXPECT_EQ(-1, n7qSurfaceGetInt(14));
  ErrorSlot e = TakeError();
  EXPECT_EQ(1, e.code);
  EXPECT_EQ(1, e.level);
  EXPECT_EQ(1, SurfaceIsHeadless());
  // The application draws straight into the device.
  EXPECT_EQ(SurfaceDeviceDesc()->pixels, n7qSurfacePtr());
  // The comma operator makes the set-up run before the conversion, which depends on the type just
  // set. Black gives 0x8000 here because this type's top bit is set even when all three colours
  // are 0.
  EXPECT_EQ(0x8000u, (n7qSurfaceSetup(0x423, 0, nullptr, 0), n7qSurfaceConvertRGB(0, 0, 0)));
  EXPECT_EQ(0xFF563412u, (n7qSurfaceSetup(0x845, 0, nullptr, 0), SurfaceConvertRGB(0x12, 0x34, 0x56)));
}

TEST_F(SurfaceModuleTest, SetupValidation) {
  // A pitch must be a multiple of the pixel size and hold a whole row. For 0x445 at four bytes,
  // 1282 fails the first rule and 1276 (319 pixels) the second; 963 is fine for 0x435, being 321 x
  // 3.
  const struct {
    uint32_t type;
    int32_t pitch;
    int32_t direction;
    int result;
  } kCases[] = {
      {0x421, 0, 0, 0},    {0x422, 0, 0, 0},   {0x423, 0, 0, 0},   {0x426, 0, 0, 0},   {0x435, 0, 0, 0},
      {0x444, 0, 0, 0},    {0x445, 0, 0, 0},   {0x447, 0, 0, 0},   {0x821, 0, 0, 0},   {0x822, 0, 0, 0},
      {0x823, 0, 0, 0},    {0x826, 0, 0, 0},   {0x835, 0, 0, 0},   {0x844, 0, 0, 0},   {0x845, 0, 0, 0},
      {0x847, 0, 0, 0},    {0x422, 640, 4, 0}, {0x422, 1280, 0, 0}, {0x435, 963, 0, 0},
      {0x424, 0, 0, 1},    {0x0, 0, 0, 1},     {0xC22, 0, 0, 1},   {0x422, 641, 0, 1},  // 641: not a multiple of 2
      {0x422, 638, 0, 1},  {0x445, 1282, 0, 1}, {0x445, 1276, 0, 1}, {0x422, -640, 0, 1},
      {0x422, 0, 5, 1},    {0x422, 0, -1, 1},
      // Pitch x height beyond 32 bits.
      {0x422, 0x40000000, 0, 1}, {0x445, 0x7FFFFFFC, 0, 1},
  };
  for (const auto& c : kCases) {
    // Every case starts from this turned surface, whose values differ from the defaults: 480 wide,
    // pitch 480 x 4 = 1920, direction 1. A refused set-up that changed anything would therefore
    // show.
    ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 1));
    void* before = n7qSurfacePtr();
    TakeError();
    EXPECT_EQ(c.result, n7qSurfaceSetup(c.type, c.pitch, nullptr, c.direction))
        << std::hex << c.type << std::dec << " pitch " << c.pitch << " direction " << c.direction;
    ErrorSlot e = TakeError();
    if (c.result == 0) {
      int b = PixelBytes(c.type);
      // An odd direction lays the 480 side along the row. With pitch 0 and direction 0, type 0x435
      // gets 320 x 3 = 960.
      bool turned = c.direction != 4 && (c.direction & 1);
      EXPECT_EQ(0, e.code);
      EXPECT_EQ(c.type, static_cast<uint32_t>(n7qSurfaceGetInt(3)));
      EXPECT_EQ(c.pitch ? c.pitch : (turned ? 480 : 320) * b, n7qSurfaceGetInt(2));
      EXPECT_EQ(c.direction, n7qSurfaceGetInt(8));
    } else {
      // Refused: (Surface, 1, 1) and the surfaces as they were.
      EXPECT_EQ(1, e.code);
      EXPECT_EQ(1, e.level);
      EXPECT_EQ(0x445, n7qSurfaceGetInt(3));
      EXPECT_EQ(1920, n7qSurfaceGetInt(2));
      EXPECT_EQ(480, n7qSurfaceGetInt(0));
      EXPECT_EQ(1, n7qSurfaceGetInt(8));
      EXPECT_EQ(1, SurfaceDisplayRotation());
      EXPECT_EQ(before, n7qSurfacePtr());
    }
  }
  // A caller's buffer: pitch 0 becomes the row size, the pixels are the caller's.
  std::vector<uint8_t> mine(320 * 480 * 4);
  ASSERT_EQ(0, n7qSurfaceSetup(0x447, 0, mine.data(), 0));
  EXPECT_EQ(mine.data(), n7qSurfacePtr());
  EXPECT_EQ(1280, n7qSurfaceGetInt(2));
}

// Direction x device rotation: the blit's rotation, the application's size and where the
// present puts the application's first pixel on the 320 x 480 device.
TEST_F(SurfaceModuleTest, DirectionAndDeviceRotation) {
  // For directions 0 to 3 the blit rotation is the sum of device rotation and direction, modulo 4:
  // device 2 with direction 3 gives 5, so 1. Direction 4 ignores the device and stays unrotated.
  const struct {
    int deviceRotation, direction, blitRotation, width, height;
    int cornerX, cornerY;  // the device pixel application (0, 0) lands on
  } kCases[] = {
      {0, 0, 0, 320, 480, 0, 0},   {0, 1, 1, 480, 320, 319, 0}, {0, 2, 2, 320, 480, 319, 479},
      {0, 3, 3, 480, 320, 0, 479}, {0, 4, 0, 320, 480, 0, 0},   {1, 0, 1, 480, 320, 319, 0},
      {3, 1, 0, 320, 480, 0, 0},   {3, 4, 0, 320, 480, 0, 0},   {2, 3, 1, 480, 320, 319, 0},
      {1, 4, 0, 320, 480, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "device " << c.deviceRotation << " direction " << c.direction);
    SurfaceSetRotation(c.deviceRotation, 1);
    ASSERT_EQ(c.deviceRotation, n7qSurfaceGetInt(11));
    ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, c.direction));
    EXPECT_EQ(c.width, n7qSurfaceGetInt(0));
    EXPECT_EQ(c.height, n7qSurfaceGetInt(1));
    // Direction 4 still reports the device's rotation although the picture is not turned: device 3
    // is reported as 3 while the first pixel stays at (0, 0).
    EXPECT_EQ(c.direction == 4 ? c.deviceRotation : c.blitRotation, SurfaceDisplayRotation());
    uint32_t* p = static_cast<uint32_t*>(n7qSurfacePtr());
    for (int i = 0; i < c.width * c.height; ++i) p[i] = 0xFF000000u;
    p[0] = 0xFFFFFFFFu;
    ASSERT_EQ(0, n7qSurfaceShow());
    EXPECT_EQ(0xFFFF, DevicePixel(c.cornerX, c.cornerY));
    // Looks at a second pixel in the same row, column 0 when the corner is in column 319. It must
    // be black, so a present that paints everything white cannot pass.
    EXPECT_EQ(0, DevicePixel(c.cornerX == 0 ? 1 : 0, c.cornerY));
  }
}

// The dirty rectangle: which device pixels the next present writes.
TEST_F(SurfaceModuleTest, InvalidateRect) {
  // Calls are x, y, width, height; the expected bounds exclude the far edge. Several calls grow
  // one bounding box: 40..50 by 50..60 joined with 20..25 by 70..75 gives 20..50 by 50..75.
  // Clipping to the surface happens too, so -10 with width 20 leaves 0..10.
  const struct {
    std::vector<std::vector<int32_t>> calls;
    int x0, y0, x1, y1;
  } kCases[] = {
      {{{-10, -10, 20, 20}}, 0, 0, 10, 10},
      {{{-10, -10, 20, 20}, {300, 400, 100, 100}}, 0, 0, 320, 480},
      {{{40, 50, 10, 10}, {20, 70, 5, 5}}, 20, 50, 50, 75},
      {{{10, 10, 0x7FFFFFFF, 5}}, 10, 10, 320, 15},    // x + w beyond 32 bits
      {{{50, 50, -20, -20}}, 30, 30, 50, 50},          // far edges before the near ones
      {{{400, 10, 10, 10}}, 320, 10, 320, 20},         // wholly right of the surface: empty
  };
  for (const auto& c : kCases) {
    // Type 0x445 differs from the device's, so the application draws into a buffer of its own.
    // Zeroing the device afterwards therefore leaves the picture intact.
    ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 0));
    FillApplication();
    memset(Device(), 0, 640 * 480);
    for (const auto& call : c.calls) n7qSurfaceInvalidateRect(call[0], call[1], call[2], call[3]);
    ASSERT_EQ(0, n7qSurfaceShow());
    // Counts every wrong pixel but describes only the first three, which keeps a badly wrong
    // rectangle from flooding the output.
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 320; ++x) {
        bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        if (DevicePixel(x, y) != (inside ? Expected(x, y) : 0) && wrong++ < 3)
          ADD_FAILURE() << "rect " << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " at " << x << "," << y;
      }
    EXPECT_EQ(0, wrong);
    // The show emptied the rectangle: the next one is whole.
    memset(Device(), 0, 640 * 480);
    ASSERT_EQ(0, n7qSurfaceShow());
    EXPECT_EQ(Expected(319, 479), DevicePixel(319, 479));
  }
}

// The modules have already read their settings at start, so the changed value takes effect only
// through SurfaceConfigure. Call it before n7qSurfaceSetup, which sizes the application surface
// from the halved device.
void TurnPixelDoublingOn() {
  ConfigSet(N7Q_CONFIG_MAIN_SECTION, "SurfacePixelDouble", "1", 1);
  SurfaceConfigure();
}

// Event 0: an answer other than 0 keeps the module from blitting, unless the blit is forced
// (a rotation or pixel doubling).
TEST_F(SurfaceModuleTest, BlitEventAnswerRotationAndDoubling) {
  const struct {
    int answer, rotation;
    bool doubled, blitted;
  } kCases[] = {
      {0, 0, false, true}, {1, 0, false, false}, {1, 1, false, true}, {1, 0, true, true},
      {0, 1, true, true},  {-1, 0, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "answer " << c.answer << " rotation " << c.rotation << " doubled " << c.doubled);
    // Doubling and rotation would otherwise carry over into the next case. The callback is
    // registered after the restart for the same reason.
    ModuleStop(kAllModules);
    ASSERT_EQ(0, ModuleStart(kModules));
    ASSERT_EQ(0, n7qSurfaceRegister(kSurfaceEventBlit, OnBlit, 0));
    events[0] = Recorded{};
    blit_answer = c.answer;
    if (c.doubled) TurnPixelDoublingOn();
    if (c.rotation) SurfaceSetRotation(c.rotation, 1);
    ASSERT_EQ(0, n7qSurfaceSetup(0x445, 0, nullptr, 0));
    uint32_t* p = static_cast<uint32_t*>(n7qSurfacePtr());
    for (int i = 0; i < n7qSurfaceGetInt(0) * n7qSurfaceGetInt(1); ++i) p[i] = 0xFFFFFFFFu;
    memset(Device(), 0, 640 * 480);
    ASSERT_EQ(0, n7qSurfaceShow());
    // The event is raised exactly once even when the blit is forced; only its answer is
    // disregarded then.
    ASSERT_EQ(1, events[0].calls);
    EXPECT_EQ(c.blitted ? 0xFFFF : 0, DevicePixel(0, 0));
    const SurfaceBlitEvent& e = events[0].blit;
    EXPECT_EQ(p, e.source.pixels);
    bool forced = c.rotation != 0 || c.doubled;
    // In a forced blit the callback is shown the application surface as its own destination, not
    // the device.
    EXPECT_EQ(forced ? e.source.pixels : SurfaceDeviceDesc()->pixels, e.destination.pixels);
    EXPECT_EQ(forced ? e.source.width : 320 >> c.doubled, e.destination.width);
    EXPECT_EQ(0, e.x);
    EXPECT_EQ(0, e.y);
    // The area is given in the device's orientation: under rotation 1 the application is 480 wide,
    // yet the width here remains 320.
    EXPECT_EQ(320 >> c.doubled, e.width);
    EXPECT_EQ(480 >> c.doubled, e.height);
    EXPECT_EQ(0, e.reserved);
  }
}

// Event 1 at once, or pending until the next present.
TEST_F(SurfaceModuleTest, RotationEvent) {
  // The second argument of SurfaceSetRotation chooses between applying at once (1) and waiting for
  // the next present (0).
  ASSERT_EQ(0, n7qSurfaceRegister(kSurfaceEventRotation, OnRotation, 0));
  SurfaceSetRotation(0, 1);  // unchanged: nothing
  EXPECT_EQ(0, events[1].calls);
  SurfaceSetRotation(1, 1);
  ASSERT_EQ(1, events[1].calls);
  // Refers to the live record, which the next rotation event overwrites, so these checks must come
  // before the later present. The pitch is 480 pixels x 2 bytes = 960.
  const SurfaceRotationEvent& e = events[1].rotation;
  EXPECT_EQ(1, e.rotationChanged);
  EXPECT_EQ(480, e.width);
  EXPECT_EQ(320, e.height);
  EXPECT_EQ(1, e.rotation);
  EXPECT_EQ(960, e.pitch);
  SurfaceSetRotation(2, 0);
  EXPECT_EQ(1, events[1].calls);
  // Until the present, the property keeps the old rotation, so the application never sees a value
  // it has not been told about.
  EXPECT_EQ(1, n7qSurfaceGetInt(11));
  EXPECT_EQ(0, n7qSurfaceShow());  // headless presents even so
  ASSERT_EQ(2, events[1].calls);
  EXPECT_EQ(2, events[1].rotation.rotation);
  EXPECT_EQ(320, events[1].rotation.width);
  EXPECT_EQ(2, n7qSurfaceGetInt(11));
  EXPECT_EQ(0, n7qSurfaceShow());
  EXPECT_EQ(2, events[1].calls);
}

// Pixel doubling: the application sees half the device, every present doubles it, and a
// dirty rectangle is doubled in place and size.
TEST_F(SurfaceModuleTest, PixelDoubling) {
  TurnPixelDoublingOn();
  // Properties 12 and 13 are quantised after halving: 160 rises to 176, while 240 is itself a
  // listed size.
  const struct {
    int32_t property, value;
  } kHalved[] = {{0, 160}, {1, 240}, {2, 320}, {4, 160}, {5, 240}, {7, 320}, {12, 176}, {13, 240}};
  for (const auto& p : kHalved) EXPECT_EQ(p.value, n7qSurfaceGetInt(p.property)) << p.property;
  EXPECT_NE(SurfaceDeviceDesc()->pixels, n7qSurfacePtr());  // the double buffer
  FillApplication();
  ASSERT_EQ(0, n7qSurfaceShow());
  // Both steps are odd, so the samples fall on first and second halves of doubled pairs alike.
  for (int y = 0; y < 480; y += 37)
    for (int x = 0; x < 320; x += 13) ASSERT_EQ(Expected(x / 2, y / 2), DevicePixel(x, y)) << x << "," << y;
  memset(Device(), 0, 640 * 480);
  n7qSurfaceInvalidateRect(10, 20, 4, 3);
  ASSERT_EQ(0, n7qSurfaceShow());
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x) {
      // The rectangle (10, 20, 4, 3) in application pixels becomes columns 20 to 27 and rows 40 to
      // 45 on the device.
      bool inside = x >= 20 && x < 28 && y >= 40 && y < 46;
      ASSERT_EQ(inside ? Expected(x / 2, y / 2) : 0, DevicePixel(x, y)) << x << "," << y;
    }
}

TEST_F(SurfaceModuleTest, ClearFillsEveryRowOfTheApplication) {
  // A row holds 320 x 3 = 960 bytes of pixels, and pitch 963 leaves three bytes of padding. Byte
  // 959 is thus the last that the clear may touch, and byte 960 must keep the 0 it had after
  // set-up.
  ASSERT_EQ(0, n7qSurfaceSetup(0x435, 963, nullptr, 0));
  uint8_t* p = static_cast<uint8_t*>(n7qSurfacePtr());
  SurfaceClear(0x5A);
  for (int y = 0; y < 480; ++y) {
    ASSERT_EQ(0x5A, p[y * 963]);
    ASSERT_EQ(0x5A, p[y * 963 + 959]);
    ASSERT_EQ(0, p[y * 963 + 960]) << "row padding";
  }
}

// SCREENSIZE conditions read the device surface: 320 x 480 is VGA, not QCIF.
TEST_F(SurfaceModuleTest, ScreenSizeConditionsReadTheDevice) {
  WqtSetServices(nullptr);
  static const char kText[] = "[s]\n{SCREENSIZE=QCIF}\nqcif = 1\n{SCREENSIZE=VGA}\nvga = 1\n{}\n";
  // The length leaves out the string's terminating zero, which is not part of the text to parse.
  uint32_t handle = n7qFileOpenFromMemory(kText, sizeof(kText) - 1);
  ASSERT_NE(0u, handle);
  ASSERT_EQ(0, WqtLoad(handle, "LINUX", "Phone", 1, "memory"));
  n7qFileClose(handle);
  char out[256];
  EXPECT_EQ(0, n7qConfigGetString("s", "vga", out));
  {
    InternalCallScope internal;
    // The key stands under a condition that is not met, so loading must have skipped it and the
    // lookup fails.
    EXPECT_NE(0, n7qConfigGetString("s", "qcif", out));
  }
  // Both sizes 320 x 480 quantise to themselves.
  ASSERT_EQ(0, ConfigGetString("SCREENSIZE", out));
  // The value is the product of the two quantised sizes, 320 x 480.
  EXPECT_STREQ("153600", out);
}

TEST(SurfaceQuantise, FirstSizeAtLeast) {
  // Pairs of input and expected size. An exact match stays (320), anything between rises to the
  // next size (129 to 176), and 0 gets the smallest, 128. Beyond 4096 there is nothing to round up
  // to, so the input comes back unchanged.
  const int32_t kCases[][2] = {{0, 128},    {1, 128},     {128, 128},   {129, 176}, {300, 320},
                               {320, 320},  {481, 512},   {4096, 4096}, {4097, 4097}, {5000, 5000}};
  for (const auto& c : kCases) EXPECT_EQ(c[1], SurfaceQuantiseDimension(c[0])) << c[0];
}

}  // namespace
