// The splash screen on the fake host: a memory surface, a clock that each yield moves on by
// 10 ms (an application timer that every yield fires), and the fake video player showing JPEG
// where a test says so. Colours, the wait
// after drawing, the image's place, the messages, a quit during the wait, pixel sizes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "error_state.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/media_modules.h"
#include "startup/loader_state.h"
#include "startup/splash.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"
#include "temp_folder.h"
#include "timer/timer.h"

namespace {

constexpr int kYieldStepMs = 10;
constexpr int kYieldLimit = 10000;
int yields = 0;
int quit_at_yield = -1;  // the yield on which a quit is requested, -1 none

// Every yield fires the application's timers: this one moves the clock on, as the time the
// yield takes would, and sets itself again for the next yield.
N7Q_APPCALL int StepTheClock(void*, void*) {
  yields++;
  n7q_test::ticks_ms += kYieldStepMs;
  if (yields == quit_at_yield) n7qDeviceRequestQuit();
  // A wait that never ends fails here rather than hanging: 100 s of clock is no splash's.
  if (yields == kYieldLimit) {
    ADD_FAILURE() << "the splash still waits after " << kYieldLimit << " yields";
    n7qDeviceRequestQuit();
  }
  EXPECT_EQ(0, n7qTimerSet(0, StepTheClock, nullptr));
  return 0;
}

}  // namespace

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr uint8_t kUntouched = 0x5A;

std::vector<std::string> reports;
int Capture(const char* text, int) {
  reports.push_back(text);
  return kErrorContinue;
}

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = n7q_test::MakeTempFolder("n7q_splash_");
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/logo.jpg", std::ios::binary)
        << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xD9", 22);
    // The fake display, not the headless one.
    unsetenv("N7Q_HEADLESS");
    n7q_test::surface_width = kWidth;
    n7q_test::surface_height = kHeight;
    n7q_test::surface_pitch = 0;
    n7q_test::surface_type = PixelRGB565;
    n7q_test::ticks_ms = 10000;
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kPhase1Modules | kModCallbacks | kModKeyboard | kModVideo | kModAudio));
    FileDriveSetRoot(kDriveRom, folder.c_str());
    DebugSetMessageHook(Capture);
    reports.clear();
    n7q_test::video_plays.clear();
    n7q_test::video_stops = 0;
    n7q_test::video_codecs = 0;
    yields = 0;
    quit_at_yield = -1;
    ASSERT_EQ(0, n7qTimerSet(0, StepTheClock, nullptr));
    // Some time since the start, as there always is: the first yield finds the timer due.
    n7q_test::ticks_ms += kYieldStepMs;
    LoaderStateGet()->runStackDepth = 0;
    UseSurface(PixelRGB565);
  }
  void TearDown() override {
    n7q_test::video_codecs = 0;
    DebugSetMessageHook(nullptr);
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    n7q_test::RemoveTree(folder);
  }

  // The application surface on memory of our own, rows padded by three pixels.
  void UseSurface(uint32_t type) {
    bytes = PixelBytes(type);
    pitch = (kWidth + 3) * bytes;
    memory.assign(static_cast<size_t>(pitch) * kHeight, kUntouched);
    ASSERT_EQ(0, n7qSurfaceSetup(type, pitch, memory.data(), 0));
    this->type = type;
  }
  void Set(const char* key, const char* value) { ConfigSet(N7Q_CONFIG_MAIN_SECTION, key, value, 1); }
  // A host whose player shows JPEG images.
  static void ShowJpeg() { n7q_test::video_codecs = 1u << kVideoCodecJpeg; }

  // A whole load: start, one reading step, loaded. Returns the ms the loaded call took and
  // sets drawn to the clock when the splash went up.
  int64_t Load() {
    shows_before = n7q_test::surface_shows;
    SplashProgress(kSplashStart);
    drawn = n7q_test::ticks_ms;
    SplashProgress(10);
    int64_t before = n7q_test::ticks_ms;
    SplashProgress(kSplashLoaded);
    return n7q_test::ticks_ms - before;
  }
  // Every pixel equals value (as many bytes of it as a pixel has), and no padding byte was
  // written.
  void ExpectFilled(uint32_t value) {
    if (bytes < 4) value &= (1u << (8 * bytes)) - 1;
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* row = memory.data() + y * pitch;
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(value, PixelRead(row + x * bytes, bytes)) << x << "," << y;
      for (int i = kWidth * bytes; i < pitch; ++i) ASSERT_EQ(kUntouched, row[i]) << "padding " << y;
    }
  }
  void ExpectUntouched() {
    for (uint8_t b : memory) ASSERT_EQ(kUntouched, b);
  }

  std::string folder;
  std::vector<uint8_t> memory;
  uint32_t type = 0;
  int bytes = 0, pitch = 0;
  int shows_before = 0;
  int64_t drawn = 0;
};

TEST_F(SplashTest, ARedBackgroundStaysUpForTheMinimumTime) {
  Set("SplashScreenBkR", "255");
  Load();
  ExpectFilled(PixelPack(PixelRGB565, 255, 0, 0));
  EXPECT_EQ(0xF800u, PixelPack(PixelRGB565, 255, 0, 0));
  EXPECT_EQ(shows_before + 1, n7q_test::surface_shows);
  // Loaded no sooner than 1000 ms after drawing, and at the first yield that finds it so.
  EXPECT_GE(n7q_test::ticks_ms - drawn, 1000);
  EXPECT_LT(n7q_test::ticks_ms - drawn, 1000 + kYieldStepMs);
  EXPECT_TRUE(reports.empty());
}

TEST_F(SplashTest, TheWaitCursorShowsOnceAtTheFirstCallAfterItsTimeout) {
  Set("SplashScreenBkR", "255");
  Set("WaitCursorTimeout", "50");
  n7q_test::wait_cursor_shows = 0;
  SplashProgress(kSplashStart);  // drawn now
  SplashProgress(10);
  EXPECT_EQ(n7q_test::wait_cursor_shows, 0) << "just drawn";
  n7q_test::ticks_ms += 30;
  SplashProgress(20);
  EXPECT_EQ(n7q_test::wait_cursor_shows, 0) << "40 ms after drawing (this call's yield makes it 50)";
  SplashProgress(30);
  EXPECT_EQ(n7q_test::wait_cursor_shows, 1);
  SplashProgress(40);
  SplashProgress(kSplashLoaded);
  EXPECT_EQ(n7q_test::wait_cursor_shows, 1) << "once";
  // The default is a second: a quick load never shows it.
  ConfigSet(N7Q_CONFIG_MAIN_SECTION, "WaitCursorTimeout", "1000", 1);
  Set("SplashMinDuration", "0");
  Load();
  EXPECT_EQ(n7q_test::wait_cursor_shows, 1);
}

TEST_F(SplashTest, TheMinimumTimeIsASetting) {
  Set("SplashScreenBkB", "40");
  Set("SplashMinDuration", "250");
  Load();
  ExpectFilled(PixelPack(PixelRGB565, 0, 0, 40));
  EXPECT_GE(n7q_test::ticks_ms - drawn, 250);
  EXPECT_LT(n7q_test::ticks_ms - drawn, 250 + kYieldStepMs);
}

TEST_F(SplashTest, NoSettingsDrawNothingAndWaitForNothing) {
  EXPECT_EQ(kYieldStepMs, Load());
  ExpectUntouched();
  // The first image of the process: the surface goes up as it is.
  EXPECT_EQ(shows_before + 1, n7q_test::surface_shows);
  // A later image (one waits on the run stack) is not presented.
  LoaderStateGet()->runStackDepth = 1;
  EXPECT_EQ(kYieldStepMs, Load());
  EXPECT_EQ(shows_before, n7q_test::surface_shows);
  EXPECT_TRUE(reports.empty());
}

TEST_F(SplashTest, AMissingImageIsReportedAndNotWaitedFor) {
  Set("SplashScreenBkG", "255");
  Set("Splashscreen", "rom://none.jpg");
  ShowJpeg();
  EXPECT_EQ(kYieldStepMs, Load());
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("Splashscreen not found: rom://none.jpg.  Is this file included in your assets?", reports[0]);
  EXPECT_TRUE(n7q_test::video_plays.empty());
  ExpectFilled(PixelPack(PixelRGB565, 0, 255, 0));
}

TEST_F(SplashTest, WithoutJpegOnTheHostNoImageAndNoWait) {
  Set("Splashscreen", "rom://logo.jpg");
  EXPECT_EQ(kYieldStepMs, Load());
  EXPECT_TRUE(n7q_test::video_plays.empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(SplashTest, TheImageIsCentredOrAtTheCorner) {
  ShowJpeg();
  Set("Splashscreen", "rom://logo.jpg");
  Set("SplashscreenWidth", "10");
  Set("SplashscreenHeight", "7");
  Load();
  ASSERT_EQ(1u, n7q_test::video_plays.size());
  EXPECT_EQ(folder + "/logo.jpg", n7q_test::video_plays[0].path);
  EXPECT_EQ(20 - 5, n7q_test::video_plays[0].x);
  EXPECT_EQ(15 - 3, n7q_test::video_plays[0].y);
  EXPECT_EQ(10, n7q_test::video_plays[0].width);
  EXPECT_EQ(7, n7q_test::video_plays[0].height);
  EXPECT_EQ(kVideoCodecJpeg, n7q_test::video_plays[0].container);
  // Shown: waited for, then removed.
  EXPECT_GE(n7q_test::ticks_ms - drawn, 1000);
  EXPECT_GE(n7q_test::video_stops, 1);
  int stops = n7q_test::video_stops;
  SplashProgress(kSplashStart);
  EXPECT_EQ(stops + 1, n7q_test::video_stops);  // a play stops what plays first
  SplashProgress(kSplashLoaded);
  EXPECT_EQ(stops + 2, n7q_test::video_stops);
  EXPECT_TRUE(reports.empty());

  // A width without a height: the message, and the image at the corner at the surface's height.
  reports.clear();
  n7q_test::video_plays.clear();
  // Drop the height: a fresh store holds only what this case sets.
  ModuleStop(kModConfig);
  ASSERT_EQ(0, ModuleStart(kModConfig));
  Set("Splashscreen", "rom://logo.jpg");
  Set("SplashscreenWidth", "100");
  Load();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("SplashscreenWidth should co-exist with SplashscreenHeight.", reports[0]);
  ASSERT_EQ(1u, n7q_test::video_plays.size());
  EXPECT_EQ(0, n7q_test::video_plays[0].x);
  EXPECT_EQ(0, n7q_test::video_plays[0].y);
  EXPECT_EQ(100, n7q_test::video_plays[0].width);
  EXPECT_EQ(kHeight, n7q_test::video_plays[0].height);
}

TEST_F(SplashTest, AQuitDuringTheWaitEndsItAtOnce) {
  Set("SplashScreenBkR", "255");
  SplashProgress(kSplashStart);
  drawn = n7q_test::ticks_ms;
  quit_at_yield = yields + 5;
  SplashProgress(kSplashLoaded);
  EXPECT_EQ(quit_at_yield, yields);
  EXPECT_LT(n7q_test::ticks_ms - drawn, 100);
}

TEST_F(SplashTest, EveryPixelSizeFillsWholeRows) {
  for (uint32_t t : {uint32_t{PixelRGB565}, uint32_t{PixelXRGB8888}, uint32_t{PixelRGB888}}) {
    SCOPED_TRACE(testing::Message() << std::hex << t);
    UseSurface(t);
    Set("SplashScreenBkR", "200");
    Set("SplashScreenBkG", "100");
    Set("SplashScreenBkB", "50");
    Set("SplashMinDuration", "0");
    Load();
    ExpectFilled(PixelPack(t, 200, 100, 50));
  }
}

}  // namespace
