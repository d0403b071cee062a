// The display back ends over the layer's screen: the choice of back end, the device surface
// each describes in every orientation (a presented pattern reads back upright), the forced
// orientation and its give-back, rebuilds, presents, clearing and the caption. The shared code
// runs for real: the device core (started, paused), the Surface and GL modules (GL over the
// device's EGL libraries) and the keyboard whose slider follows a turn.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "gl/gl_entries.h"
#include "host/host_device.h"
#include "host/host_video.h"
#include "host/host_surface.h"
#include "host/host_traits.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "n7q_abi.h"
#include "startup/module_rows.h"
#include "wince_api.h"
#include "window/wince_activity.h"
#include "display/wince_display.h"
#include "program/wince_entry.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"

// The shared code these tests run the roles under.
int ConfigInit();
void ConfigTerminate();
int ConfigSet(const char* section, const char* key, const char* value, int replace);
int SurfaceInit();
void SurfaceTerminate();
int GLInit();
void GLTerminate();
N7Q_APPCALL void* n7qSurfacePtr();
N7Q_APPCALL int32_t n7qSurfaceGetInt(int32_t property);
N7Q_APPCALL int32_t n7qSurfaceShow();

using namespace wce;

namespace {

// The pump's timed slices and the orientation changes, in order: "SetTimer <ms>" and
// "ChangeDisplaySettingsEx <orientation>".
std::vector<std::string> PumpAndTurns() {
  // The logged argument lists differ: for SetTimer the slice in milliseconds is args[2], for
  // ChangeDisplaySettingsEx the orientation is args[1], after the fields mask. Keeping both names
  // in one list preserves their order relative to each other, which is what the callers compare.
  std::vector<std::string> out;
  for (const LoggedCall& c : CallsNamed({"SetTimer", "ChangeDisplaySettingsEx"})) {
    bool timer = c.name == "SetTimer";
    out.push_back(c.name + " " + std::to_string(timer ? c.args[2] : c.args[1]));
  }
  return out;
}

// Started by SetUp() and again by NextRow(). The Surface, GL and keyboard modules are left out,
// since the tests that need them start them at a chosen moment.
constexpr uint32_t kBaseModules = kModTimer | kModCallbacks | kModMemory;
enum : int32_t { kPropAppWidth = 0, kPropAppHeight = 1, kPropAppPitch = 2, kPropDeviceRotation = 11 };

// Table tests run their rows inside one test body, so NextRow() has to do between rows what
// TearDown() does at the end. The two flags record which modules are up, so that either path stops
// just what was started.
class DisplayHostTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    *WinceDisplayStateGet() = WinceDisplayState{};
    // With the clock held, a message pump that waits for time to pass would not end by itself.
    // Tests in which the screen may be turned put a HeldClockDriver around Start() for that
    // reason.
    WinceClockHold();
    // Settings come before the modules. A failed assertion in SetUp() skips the test body, but
    // TearDown() still runs, so it has to cope with a partial start.
    ASSERT_EQ(ConfigInit(), 0);
    // The device core runs (and with it the forced orientation), as under an application.
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kBaseModules), 0);
    ASSERT_TRUE(DeviceCoreStarted());
  }
  void TearDown() override {
    // The Surface module goes first, while the window and the device core it works with are still
    // there. Tests that stop it themselves clear started_, which prevents a second stop here.
    if (started_) SurfaceTerminate();
    ReleaseEgl();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    DestroyMainWindow();
    ConfigTerminate();
    *WinceDisplayStateGet() = WinceDisplayState{};
    WinceHostTest::TearDown();
  }
  // The replace argument of 1 lets a later row override an earlier one. NextRow() does not reset
  // settings, so a value set before a loop holds for every row. As in the other helpers, a failed
  // ASSERT leaves only the helper, and the test goes on.
  void Set(const char* key, const char* value) { ASSERT_EQ(ConfigSet("n7q", key, value, 1), 0); }
  // The Surface module started and configured on the main window.
  void Start() {
    // A test may have made the window already, to take readings before the set-up. This call must
    // then succeed again, with 0.
    ASSERT_EQ(CreateMainWindow(), 0);
    ASSERT_EQ(SurfaceInit(), 0);
    // Set before SurfaceConfigure(), whose outcome is not checked here, so that the module is
    // stopped afterwards even when the display set-up failed.
    started_ = true;
    SurfaceConfigure();
  }
  // The application holds an EGL display: the GL module started over the device's EGL
  // libraries, and its display initialised through the GL module's entries.
  void HoldEglDisplay() {
    // The libraries have to be in place before GLInit() runs over them. Tests call this helper
    // before Start(), so the first display set-up already finds the EGL display held.
    WinceGlLibrariesInstall();
    ASSERT_EQ(GLInit(), 0);
    // Set as soon as GLInit() has succeeded: if one of the EGL steps below fails, ReleaseEgl()
    // still undoes the module's start.
    gl_started_ = true;
    EGLint major = 0, minor = 0;
    ASSERT_TRUE(GLKeep_eglInitialize(GLKeep_eglGetDisplay(EGLNativeDisplayType{}), &major, &minor));
    ASSERT_TRUE(GLEglDisplayHeld());
  }
  void ReleaseEgl() {
    // Lets TearDown() and NextRow() call this without knowing whether the row used EGL.
    if (!gl_started_) return;
    GLTerminate();
    GLLibrariesUnload();
    gl_started_ = false;
    ASSERT_FALSE(GLEglDisplayHeld());
  }
  // The end of a row: the Surface module stopped and the main window closed, which asks the
  // application to quit; a fresh device core, display and activity for the next row.
  void NextRow() {
    // The order matters: the Surface module is stopped before its window closes, and the device
    // core is stopped after, because closing the window leaves it with a quit request that a new
    // start has to clear. The display state is reset last, once nothing uses it.
    if (started_) SurfaceTerminate();
    started_ = false;
    ReleaseEgl();
    DestroyMainWindow();
    ModuleStop(kAllModules);
    ASSERT_EQ(ModuleStart(kBaseModules), 0);
    *WinceDisplayStateGet() = WinceDisplayState{};
    // Rows that set the activity by hand would otherwise pass it on to the next row.
    WinceEntryStateGet()->activity = kActivityNotShown;
  }
  // Draws a 565 pattern into the application surface and presents it.
  void PresentPattern() {
    // Pointer, size and pitch are asked for afresh on each call, because a rebuild can replace the
    // pixels and swap width and height. The pitch is in bytes and a 565 pixel takes two, hence x *
    // 2.
    uint8_t* p = static_cast<uint8_t*>(n7qSurfacePtr());
    int w = n7qSurfaceGetInt(kPropAppWidth), h = n7qSurfaceGetInt(kPropAppHeight), pitch = n7qSurfaceGetInt(kPropAppPitch);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint16_t v = Pattern(x, y);
        memcpy(p + y * pitch + x * 2, &v, 2);
      }
    }
    ASSERT_EQ(n7qSurfaceShow(), 0);
  }
  static void ClearPanel() {
    int row_bytes = 0;
    // The row length comes from the panel, so padding is cleared too. The 320 rows fit the upright
    // 240x320 panel, which is the one the callers use. After this, a pixel that is not 0 must come
    // from a later present.
    uint8_t* panel = WincePanelMemory(&row_bytes);
    memset(panel, 0, static_cast<size_t>(row_bytes) * 320);
  }
  // The value is at least 5, so a drawn pixel can't be mistaken for a cleared one. The factors
  // differ so that swapped or mirrored axes show: (0, 0) gives 5, and (239, 319) gives 23183 +
  // 4147 + 5 = 27335, which still fits in 16 bits.
  static uint16_t Pattern(int x, int y) { return static_cast<uint16_t>(x * 97 + y * 13 + 5); }
  // The screen shows the pattern upright (sampled).
  static void ExpectUpright() {
    // The metrics give the screen as it is turned now, so the same check serves 240x320 and
    // 320x240.
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    for (int y = 0; y < h; y += 29) {
      for (int x = 0; x < w; x += 31) ASSERT_EQ(WinceScreenPixel(x, y), Pattern(x, y)) << x << "," << y;
    }
    // The steps of 31 and 29 miss this corner in both orientations: 239 and 319 are not multiples
    // of 31. A present that stops one column short would otherwise pass.
    ASSERT_EQ(WinceScreenPixel(w - 1, h - 1), Pattern(w - 1, h - 1));
  }
  // True from a successful SurfaceInit() until SurfaceTerminate(). A test that calls
  // SurfaceTerminate() directly must clear it.
  bool started_ = false;
  bool gl_started_ = false;
};

// ---- The back end's choice ---------------------------------------------------------------
TEST_F(DisplayHostTest, BackEndTable) {
  struct Row {
    const char* mode;
    const char* failing;  // DirectDraw step refused, "padded" for padded rows, null for none
    uint8_t backend;
    int directDrawCreates;
  };
  // Only the first row ends on DirectDraw. Mode 0 falls back to GDI when any one step is refused
  // or the rows are padded, mode 1 does not try DirectDraw at all, and modes 2 and 3 create it
  // once and still end on GDI.
  const Row kRows[] = {
      {"0", nullptr, kBackendDirectDraw, 1},
      {"0", "DirectDrawCreate", kBackendGdi, 1},
      {"0", "IDirectDraw::SetCooperativeLevel", kBackendGdi, 1},
      {"0", "IDirectDraw::CreateSurface", kBackendGdi, 1},
      {"0", "IDirectDrawSurface::Lock", kBackendGdi, 1},
      {"0", "padded", kBackendGdi, 1},
      {"1", nullptr, kBackendGdi, 0},
      {"2", nullptr, kBackendGdi, 1},
      {"3", nullptr, kBackendGdi, 1},
      {"2", "IDirectDraw::CreateSurface", kBackendGdi, 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "WinmobUseGDI " << row.mode << " failing " << (row.failing ? row.failing : "-"));
    // "padded" names no call of the layer, so it is turned into a property of the panel and kept
    // away from WinceFailCall() below.
    bool padded = row.failing != nullptr && strcmp(row.failing, "padded") == 0;
    WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, padded ? 16 : 0);
    Set("WinmobUseGDI", row.mode);
    if (row.failing != nullptr && !padded) WinceFailCall(row.failing, 1, ERROR_GEN_FAILURE);
    // Counted as a difference, because earlier rows of this test made calls of the same name.
    int creates = WinceCallsOf("DirectDrawCreate");
    Start();
    EXPECT_EQ(WinceDisplayStateGet()->backend, row.backend);
    EXPECT_EQ(WinceCallsOf("DirectDrawCreate") - creates, row.directDrawCreates);
    if (row.backend == kBackendGdi) {
      // A fallback must not leave a half-built DirectDraw behind, whichever step was refused.
      EXPECT_EQ(WinceDirectDrawObjects(), 0) << "DirectDraw released";
      EXPECT_EQ(SurfaceDeviceDesc()->pixels, WinceDisplayStateGet()->dibBits);
      EXPECT_NE(WinceDisplayStateGet()->dibBits, nullptr);
    } else {
      // Under DirectDraw the device surface is the panel's memory itself, with no buffer between.
      EXPECT_EQ(SurfaceDeviceDesc()->pixels, WincePanelMemory(nullptr));
    }
    EXPECT_EQ(SurfaceDeviceDesc()->width, 240);
    EXPECT_EQ(SurfaceDeviceDesc()->height, 320);
    EXPECT_EQ(SurfaceDeviceDesc()->type, PixelRGB565);
    PresentPattern();
    ExpectUpright();
    // Stopped by hand so that the object counts are read while the window still stands: what is
    // given back here is given back by the module, not by the closing of the window.
    SurfaceTerminate();
    started_ = false;
    EXPECT_EQ(WinceDirectDrawObjects(), 0);
    EXPECT_EQ(WinceGdiObjects(), 0) << "everything given back";
    NextRow();
  }
}

TEST_F(DisplayHostTest, RawFrameBufferFormats) {
  struct Row {
    WORD format;  // 0: the escape is refused
    int32_t type;
    bool raw;
  };
  // A 555 panel: the masks give 0x423 too, so the raw format decides only where it says so.
  const Row kRows[] = {{0, PixelARGB1555, false}, {FORMAT_565, PixelRGB565, true},
                       {FORMAT_555, PixelARGB1555, true}, {FORMAT_OTHER, PixelARGB1555, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.format);
    // The masks describe five bits for each colour, so the masks alone would give PixelARGB1555.
    WincePanelSet(240, 320, 16, 0x7C00, 0x03E0, 0x001F, 0);
    WincePanelOrient(DMDO_180);
    WincePanelRawFormat(row.format);
    Start();
    ASSERT_EQ(WinceDisplayStateGet()->backend, kBackendDirectDraw);
    // The FORMAT_565 row is the telling one: RGB565 contradicts the masks and can only come from
    // the raw format. With 0 or FORMAT_OTHER the type falls back to what the masks say.
    EXPECT_EQ(SurfaceDeviceDesc()->type, row.type);
    // Both ways the first pixel is the panel's lowest address.
    EXPECT_EQ(SurfaceDeviceDesc()->pixels, WincePanelMemory(nullptr));
    // DMDO_180 counts as two quarter turns.
    EXPECT_EQ(WinceDisplayStateGet()->deviceRotation, 2);
    NextRow();
  }
}

TEST_F(DisplayHostTest, EveryOrientationShowsThePatternUpright) {
  struct Row {
    DWORD dmdo;
    int rotation;
  };
  // The DMDO values are 0, 1, 2 and 4, while rotations count quarter turns from 0 to 3. DMDO_270
  // is where the two part, so one can't be cast to the other.
  const Row kRows[] = {{DMDO_0, 0}, {DMDO_90, 1}, {DMDO_180, 2}, {DMDO_270, 3}};
  for (WORD raw : {WORD{0}, WORD{FORMAT_565}}) {
    for (int egl : {0, 1}) {
      for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "orientation " << row.dmdo << " raw " << raw << " EGL " << egl);
        WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, 0);
        WincePanelOrient(row.dmdo);
        WincePanelRawFormat(raw);
        // Has to precede Start(), since the set-up decides from it whether the panel or the turned
        // screen is described.
        if (egl) HoldEglDisplay();
        Start();
        WinceDisplayState* d = WinceDisplayStateGet();
        ASSERT_EQ(d->backend, kBackendDirectDraw);
        SurfaceDesc* device = SurfaceDeviceDesc();
        bool quarter = row.rotation == 1 || row.rotation == 3;
        // Two bytes a pixel: 240 x 2 = 480 for the panel's own rows, 320 x 2 = 640 when a held EGL
        // display makes the surface take the size of a screen turned by a quarter.
        EXPECT_EQ(device->pitch, egl && quarter ? 640 : 480) << "rows inside the panel's memory";
        EXPECT_EQ(device->pixels, WincePanelMemory(nullptr));
        if (egl) {
          // With EGL held the turn is kept in panelTurn and the surface reports no rotation;
          // without it the turn is the surface's own rotation and panelTurn stays 0. The turn must
          // not appear in both. The EGL rows check the description only and present nothing.
          EXPECT_EQ(d->panelTurn, row.rotation);
          EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceRotation), 0);
          EXPECT_EQ(device->width, quarter ? 320 : 240) << "the screen's size";
        } else {
          EXPECT_EQ(d->panelTurn, 0);
          EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceRotation), row.rotation);
          EXPECT_EQ(device->width, 240) << "the panel's own size";
          EXPECT_EQ(device->height, 320);
          PresentPattern();
          ExpectUpright();
        }
        NextRow();
      }
    }
  }
}

TEST_F(DisplayHostTest, GdiPanelTurnFollowsAWideScreen) {
  struct Row {
    int width, height;
    const char* mode;
    int panelTurn;
  };
  // Mode 1 takes a screen wider than it is high as a panel turned once. Mode 2 on the same 320x240
  // screen records no turn, so the size alone does not decide it. The surface's own rotation stays
  // 0 in all three rows.
  const Row kRows[] = {{320, 240, "1", 1}, {240, 320, "1", 0}, {320, 240, "2", 0}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " mode " << row.mode);
    WincePanelSet(row.width, row.height, 16, 0xF800, 0x07E0, 0x001F, 0);
    Set("WinmobUseGDI", row.mode);
    Start();
    EXPECT_EQ(WinceDisplayStateGet()->backend, kBackendGdi);
    EXPECT_EQ(WinceDisplayStateGet()->panelTurn, row.panelTurn);
    EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceRotation), 0);
    NextRow();
  }
}

TEST_F(DisplayHostTest, AnUnknownDibLayoutFailsTheSetUp) {
  WincePanelSet(240, 320, 32, 0xFF0000, 0xFF00, 0xFF, 0);  // a 32-bit DIB keeps the 565 masks asked for
  Set("WinmobUseGDI", "1");
  // Start() itself does not fail here, as it does not look at how the configuration went. The
  // failure shows in the recorded report, and in the DIB section that was made and then given up.
  Start();
  EXPECT_EQ(Recorded().reports, std::vector<std::string>{"Surface initialisation failed"});
  EXPECT_EQ(WinceDisplayStateGet()->dibBits, nullptr);
  EXPECT_EQ(WinceGdiObjects(), 0);
}

// ---- Orientation ---------------------------------------------------------------------------
TEST_F(DisplayHostTest, FixedLandscapeTurnsAPortraitScreenAfterPumping20Ms) {
  WinceSetScreen(240, 320);
  Set("FixScreenOrientation", "2");
  // Made ahead of Start() so that the tick count below is read after the window exists and covers
  // only the set-up and its pump.
  ASSERT_EQ(CreateMainWindow(), 0);
  uint32_t from = GetTickCount();
  {
    HeldClockDriver clock;
    Start();
  }
  // The pump's slices are 15 ms at most: the first ends early, the second pumps the rest;
  // then the screen turns.
  EXPECT_EQ(PumpAndTurns(), (std::vector<std::string>{"SetTimer 15", "SetTimer 5", "ChangeDisplaySettingsEx 4"}));
  // The subtraction is unsigned, so it stays right if the tick count wraps. The slices of 15 and 5
  // ms add up to the 20 ms asked for.
  EXPECT_GE(GetTickCount() - from, 20u);
  EXPECT_EQ(WincePanelOrientation(), DWORD{DMDO_270});
  auto calls = CallsNamed({"ChangeDisplaySettingsEx"});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (LoggedCall{"ChangeDisplaySettingsEx", {DM_DISPLAYORIENTATION, DMDO_270, CDS_RESET}}));
  // The panel keeps its 240x320 layout however the screen is turned. The forced landscape shows
  // only in the rotation of 3, that is DMDO_270, and the pattern must still read back upright.
  EXPECT_EQ(SurfaceDeviceDesc()->width, 240) << "DirectDraw describes the panel";
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceRotation), 3);
  PresentPattern();
  ExpectUpright();
}

TEST_F(DisplayHostTest, GdiInFixedLandscapeShowsTheWholeTurnedScreen) {
  WinceSetScreen(240, 320);
  Set("WinmobUseGDI", "1");
  Set("FixScreenOrientation", "2");
  {
    HeldClockDriver clock;  // the turn pumps first
    Start();
  }
  ASSERT_EQ(WinceDisplayStateGet()->backend, kBackendGdi);
  // Without the turn the sizes below would mean nothing, so the test stops here if the screen is
  // still upright.
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(SurfaceDeviceDesc()->width, 320);
  EXPECT_EQ(SurfaceDeviceDesc()->height, 240);
  RECT client{};
  ASSERT_TRUE(GetClientRect(WinceEntryStateGet()->mainWindow, &client));
  EXPECT_EQ(client.right, 320) << "the shell fitted the full-screen window to the turn";
  EXPECT_EQ(client.bottom, 240);
  PresentPattern();
  ExpectUpright();  // columns 240 to 319 included
  // The last blit is the one from PresentPattern(). Its logged arguments 2 and 3 are the width and
  // height; the old width of 240 would leave 80 columns of the turned screen undrawn.
  auto blits = CallsNamed({"BitBlt"});
  ASSERT_FALSE(blits.empty());
  EXPECT_EQ(blits.back().args[2], 320u) << "the present's width";
  EXPECT_EQ(blits.back().args[3], 240u);
}

TEST_F(DisplayHostTest, UnderAHostDialogTheTurnDoesNotPumpFirst) {
  WinceSetScreen(240, 320);
  Set("FixScreenOrientation", "2");
  // Stands in for a dialog of the host that is open while the display is set up.
  WinceActivityStateGet()->hostDialogActive = 1;
  {
    HeldClockDriver clock;  // a pump, were there one, would end
    Start();
  }
  // Cleared before the checks, so the stop of the modules in TearDown() does not run as if a
  // dialog were open.
  WinceActivityStateGet()->hostDialogActive = 0;
  EXPECT_EQ(PumpAndTurns(), std::vector<std::string>{"ChangeDisplaySettingsEx 4"}) << "the dialog pumps its own messages";
  EXPECT_EQ(WincePanelOrientation(), DWORD{DMDO_270});
}

TEST_F(DisplayHostTest, FixedOrientationLeavesAFittingScreenAlone) {
  struct Row {
    int width, height;
    const char* fix;
    int deviceCore;
  };
  // Four separate reasons to do nothing: the screen is landscape already, it is portrait already,
  // no orientation is fixed, or the device core is not running. The last row would turn the screen
  // if the core ran, as the landscape tests above show.
  const Row kRows[] = {{320, 240, "2", 1}, {240, 320, "1", 1}, {240, 320, "0", 1}, {240, 320, "2", 0}};
  for (const Row& row : kRows) {
    WinceSetScreen(row.width, row.height);
    Set("FixScreenOrientation", row.fix);
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " fix " << row.fix << " core " << row.deviceCore);
    if (!row.deviceCore) ModuleStop(kAllModules);  // no application runs
    ASSERT_EQ(DeviceCoreStarted(), row.deviceCore);
    // The log can hold calls of earlier rows, so the row is judged by the list staying the same,
    // not by its being empty.
    std::vector<std::string> before = PumpAndTurns();
    {
      HeldClockDriver clock;  // a pump, were there one, would end
      Start();
    }
    EXPECT_EQ(PumpAndTurns(), before) << "neither pumped nor turned";
    NextRow();
  }
}

TEST_F(DisplayHostTest, RestoreGivesBackTheRegistryAngleOrTheStoredMode) {
  struct Row {
    int restore;
    int32_t angle;
    std::vector<uint32_t> args;  // of the call
  };
  // The angle read from the registry is mapped to an orientation: 180 and 270 to their namesakes,
  // 90 to DMDO_0. With restore off the saved angle is ignored and the call carries no mode, logged
  // as zeros, which makes the system go back to its stored settings.
  const Row kRows[] = {{1, 90, {DM_DISPLAYORIENTATION, DMDO_0, CDS_RESET}},
                       {1, 180, {DM_DISPLAYORIENTATION, DMDO_180, CDS_RESET}},
                       {1, 270, {DM_DISPLAYORIENTATION, DMDO_270, CDS_RESET}},
                       {0, 270, {0, 0, 0}}};
  for (const Row& row : kRows) {
    // No display is set up in this test. The function works from these state fields alone, so each
    // row fills them by hand.
    WinceDisplayState* d = WinceDisplayStateGet();
    *d = WinceDisplayState{};
    d->fixScreenOrientation = 2;
    d->restoreRegistryOrientation = static_cast<uint8_t>(row.restore);
    d->savedRegistryAngle = row.angle;
    // The check on calls.back() could be met by the call of an earlier row. The count proves that
    // this row made a call of its own.
    int before = WinceCallCount();
    EXPECT_EQ(DisplayRestoreOrientation(), 1);
    auto calls = CallsNamed({"ChangeDisplaySettingsEx"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().args, row.args) << row.angle;
    EXPECT_GT(WinceCallCount(), before);
    d->orientationRestored = 1;
    EXPECT_EQ(DisplayRestoreOrientation(), 0) << "given back already";
    // Cleared again so that the next 0 can only be due to fixScreenOrientation being 0.
    d->orientationRestored = 0;
    d->fixScreenOrientation = 0;
    EXPECT_EQ(DisplayRestoreOrientation(), 0) << "nothing was forced";
  }
}

TEST_F(DisplayHostTest, TheFirstConfigurationSavesTheRegistryAngleOnlyWhenAsked) {
  struct Row {
    const char* restore;
    bool present;  // "Angle" stored under the rotation key
    int32_t saved;
  };
  // In this order: the value is there from the second row on.
  const Row kRows[] = {{"1", false, 0}, {"1", true, 270}, {"0", true, 0}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "restore " << row.restore << " present " << row.present);
    // The key exists in every row, so the first row tests a missing value under a present key,
    // which must leave the saved angle at 0.
    WinceRegistryAddKey(HKEY_LOCAL_MACHINE, u"SYSTEM\\GDI\\ROTATION");
    if (row.present) WinceRegistrySetDword(HKEY_LOCAL_MACHINE, u"SYSTEM\\GDI\\ROTATION", u"Angle", 270);
    Set("WinMobRestoreRegistryOrient", row.restore);
    // NextRow() gives each row a fresh display state, so this counts as a first configuration
    // every time.
    Start();
    EXPECT_EQ(WinceDisplayStateGet()->savedRegistryAngle, row.saved);
    NextRow();
  }
}

// ---- Rebuilds, presents ----------------------------------------------------------------
TEST_F(DisplayHostTest, ARotationRebuildsAtTheNextPresent) {
  WinceSetScreen(240, 320);
  // A slider keyboard, whose input method is opened for character input: closed while the
  // screen is upright.
  Set("KeyboardType", "Slider");
  Set("WinMobET9", "1");
  Start();
  // Started after the display, while the screen is upright, so that the slider begins closed and
  // its later opening can only come from the turn.
  ASSERT_EQ(ModuleStart(kModKeyboard), 0);
  ASSERT_EQ(KeyboardKind(), kKeyboardSliderClosed);
  ASSERT_FALSE(WinceImeOpen());
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceRotation), 0);
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = DMDO_90;
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
  WinceDisplayStateGet()->resetupPending = 1;  // as the window procedure does on 0x3002
  int creates = WinceCallsOf("DirectDrawCreate");
  // The present itself carries out the pending rebuild and still returns 0, so the application
  // notices nothing but the new size.
  ASSERT_EQ(n7qSurfaceShow(), 0);
  EXPECT_EQ(WinceCallsOf("DirectDrawCreate") - creates, 1) << "rebuilt";
  EXPECT_EQ(WinceDisplayStateGet()->resetupPending, 0);
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceRotation), 1);
  EXPECT_EQ(n7qSurfaceGetInt(kPropAppWidth), 320) << "the application surface follows";
  EXPECT_EQ(KeyboardKind(), kKeyboardSliderOpen) << "the keyboard slider follows the turn";
  EXPECT_TRUE(WinceImeOpen()) << "and opens the input method again";
  PresentPattern();
  ExpectUpright();
  // The rebuild cleared the pending flag, so a second request has nothing to do and answers 0. An
  // answer of 1 means that a rebuild was done.
  EXPECT_EQ(HostTraitsGet()->displayRebuild(), 0) << "nothing pending";
  WinceDisplayStateGet()->resetupPending = 1;  // a rebuild that turns nothing
  // Both ways of reaching the input method are summed, so the check holds whichever of the two the
  // keyboard code uses.
  int input_method_calls = WinceCallsOf("ImmSetOpenStatus") + WinceCallsOf("ImmEscape");
  EXPECT_EQ(HostTraitsGet()->displayRebuild(), 1);
  EXPECT_EQ(WinceCallsOf("ImmSetOpenStatus") + WinceCallsOf("ImmEscape"), input_method_calls)
      << "nothing turned, the slider is left alone";
}

// A GDI rebuild keeps the DIB section the application draws into while the screen keeps its
// size; a turned screen gets a new one, and the old one stays until the next is given up or
// the module stops (an application told of the turn late still draws into live pixels).
TEST_F(DisplayHostTest, GdiRebuildKeepsThePixelsTheApplicationHolds) {
  WinceSetScreen(240, 320);
  Set("WinmobUseGDI", "1");
  Start();
  uint8_t* held = static_cast<uint8_t*>(n7qSurfacePtr());
  // The application surface is the DIB section itself here, not a copy. That is why replacing it
  // would leave the application with a stale pointer.
  ASSERT_EQ(held, WinceDisplayStateGet()->dibBits);
  int dibs = WinceCallsOf("CreateDIBSection"), objects = WinceGdiObjects();
  WinceDisplayStateGet()->resetupPending = 1;  // as coming back from the background does
  ASSERT_EQ(HostTraitsGet()->displayRebuild(), 1);
  EXPECT_EQ(WinceCallsOf("CreateDIBSection"), dibs) << "no new DIB section";
  EXPECT_EQ(WinceGdiObjects(), objects);
  EXPECT_EQ(n7qSurfacePtr(), held);
  PresentPattern();
  ExpectUpright();
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = DMDO_90;
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
  WinceDisplayStateGet()->resetupPending = 1;
  ASSERT_EQ(HostTraitsGet()->displayRebuild(), 1);
  EXPECT_EQ(WinceCallsOf("CreateDIBSection"), dibs + 1) << "a DIB section of the turned size";
  EXPECT_NE(n7qSurfacePtr(), held);
  EXPECT_EQ(n7qSurfaceGetInt(kPropAppWidth), 320);
  // Two more objects than with one DIB section: the retired bitmap and the device context it is
  // selected in.
  EXPECT_EQ(WinceGdiObjects(), objects + 2) << "the old DIB section and its DC are still there";
  // Writes one row of the old surface, 240 pixels of two bytes. The present that follows must be
  // unaffected by it.
  memset(held, 0x5A, 240 * 2);  // the old pixels are still the application's to write
  PresentPattern();
  ExpectUpright();
  mode.dmDisplayOrientation = DMDO_0;
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
  WinceDisplayStateGet()->resetupPending = 1;
  ASSERT_EQ(HostTraitsGet()->displayRebuild(), 1);
  // Turning back makes a third DIB section. The second one is now the retired one and the first is
  // released, so the count stays at objects + 2 and does not grow with every turn.
  EXPECT_EQ(WinceGdiObjects(), objects + 2) << "only the last one given up is kept";
  SurfaceTerminate();
  started_ = false;
  EXPECT_EQ(WinceGdiObjects(), 0) << "everything given back";
}

TEST_F(DisplayHostTest, ANewDeviceSizeAppliesNowOrAtTheNextPresent) {
  enum : int32_t { kPropDeviceWidth = 4, kPropDeviceHeight = 5, kPropDevicePitch = 7 };
  Start();
  // The first argument of 1 applies the size at once. The height of 0 keeps 320, and the pitch of
  // 0 is worked out as 200 x 2 = 400.
  SurfaceSetDeviceSize(1, 200, 0, 0);
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceWidth), 200);
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceHeight), 320) << "0 keeps the height";
  EXPECT_EQ(n7qSurfaceGetInt(kPropDevicePitch), 400) << "0 gives width x bytes per pixel";
  EXPECT_EQ(n7qSurfaceGetInt(kPropAppWidth), 200) << "applied at once";
  // With a first argument of 0 the size waits. The next present takes it over and answers 1, not
  // 0, and the pitch becomes 100 x 2 = 200.
  SurfaceSetDeviceSize(0, 100, 50, 0);
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceWidth), 200) << "pending";
  EXPECT_EQ(n7qSurfaceShow(), 1) << "the present that applies it";
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceWidth), 100);
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceHeight), 50);
  EXPECT_EQ(n7qSurfaceGetInt(kPropDevicePitch), 200);
  EXPECT_EQ(n7qSurfaceGetInt(kPropAppHeight), 50);
  EXPECT_EQ(n7qSurfaceGetInt(kPropDeviceRotation), 0);
}

TEST_F(DisplayHostTest, PresentsAreSkippedWhilePausedOrQuitting) {
  Set("DoubleBuffer", "1");  // the application draws apart from the screen
  Start();
  PresentPattern();
  // Wipes what the first present drew, so a 0 read back later shows that a skipped present left
  // the screen alone.
  ClearPanel();
  WinceActivityStateGet()->resumeGrace = 2;
  DeviceNotify(kNotifyPause, 0);  // the device core pauses
  ASSERT_EQ(DeviceRunStateGet(), kRunPaused);
  // A paused present answers 1 and draws nothing, but it still takes one off the grace: 2 becomes
  // 1 here, 0 at the next present, and it stays at 0 after that.
  EXPECT_EQ(HostSurfaceShow(), 1);
  EXPECT_EQ(WinceScreenPixel(5, 5), 0u) << "nothing drawn";
  EXPECT_EQ(WinceActivityStateGet()->resumeGrace, 1) << "the grace counts every present";
  DeviceNotify(kNotifyUnpause, 0);
  ASSERT_EQ(DeviceRunStateGet(), kRunRunning);
  EXPECT_EQ(HostSurfaceShow(), 0);
  EXPECT_EQ(WinceActivityStateGet()->resumeGrace, 0) << "two frames end the grace";
  EXPECT_EQ(WinceScreenPixel(5, 5), Pattern(5, 5));
  EXPECT_EQ(HostSurfaceShow(), 0);
  EXPECT_EQ(WinceActivityStateGet()->resumeGrace, 0);
}

TEST_F(DisplayHostTest, TheCompositionRectangleIsLeftAlone) {
  Set("DoubleBuffer", "1");  // the application draws apart from the screen
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(mode);
    Set("WinmobUseGDI", mode);
    Start();
    PresentPattern();
    ClearPanel();
    WinceDisplayStateGet()->compositionFlag = 1;
    // GDI presents go through the DIB section, which still holds the pattern from the first
    // present. Unless it is cleared as well, a blit could bring old pixels back inside the
    // rectangle. The size is 480 bytes times 320 rows.
    if (WinceDisplayStateGet()->backend == kBackendGdi) memset(WinceDisplayStateGet()->dibBits, 0, 480 * 320);
    ASSERT_EQ(HostSurfaceShow(), 0);
    // Rows 186 to 214 belong to the composition rectangle. Rows 185 and 215 directly border it and
    // must be painted, which pins both edges.
    EXPECT_EQ(WinceScreenPixel(0, 186), 0u);
    EXPECT_EQ(WinceScreenPixel(311, 214), 0u);
    EXPECT_EQ(WinceScreenPixel(100, 185), Pattern(100, 185));
    EXPECT_EQ(WinceScreenPixel(100, 215), Pattern(100, 215));
    NextRow();
  }
}

TEST_F(DisplayHostTest, APlayingMovieWindowIsLeftAloneAndAStoppedOneIsNot) {
  Set("DoubleBuffer", "1");  // the application draws apart from the screen
  WriteHostFile("clip.mp4", "....ftyp");
  WinceMediaScript movie;
  movie.video = true;
  WinceMediaScriptFile(u"\\clip.mp4", movie);
  Start();
  ASSERT_EQ(HostVideoInit(), 0);
  // The movie stands at (20, 40) and is 100 by 50, so it covers columns 20 to 119 and rows 40 to
  // 89. The pixels checked below lie on its corners and one step outside its left, right and
  // bottom edges.
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 20, 40, 100, 50, 1), 0);
  PresentPattern();
  ClearPanel();
  ASSERT_EQ(HostSurfaceShow(), 0);
  EXPECT_EQ(WinceScreenPixel(20, 40), 0u) << "under the movie";
  EXPECT_EQ(WinceScreenPixel(119, 89), 0u) << "under the movie";
  EXPECT_EQ(WinceScreenPixel(19, 40), Pattern(19, 40));
  EXPECT_EQ(WinceScreenPixel(120, 89), Pattern(120, 89));
  EXPECT_EQ(WinceScreenPixel(20, 90), Pattern(20, 90));
  HostVideoStop();
  // Cleared once more, so the pattern at (20, 40) must come from the present after the stop.
  ClearPanel();
  ASSERT_EQ(HostSurfaceShow(), 0);
  EXPECT_EQ(WinceScreenPixel(20, 40), Pattern(20, 40)) << "a stopped movie covers nothing";
  HostVideoTerminate();
  ReleaseGraph();
  DestroyCurrentPlayer();
}

TEST_F(DisplayHostTest, ClientRectangleUnderEachRotation) {
  struct Row {
    int rotation;
    RECT expected;  // in device coordinates
  };
  // The client area (0, 0, 200, 100) of a 240x320 device.
  const Row kRows[] = {{0, {0, 0, 200, 100}}, {1, {0, 120, 100, 320}}, {2, {40, 220, 240, 320}}, {3, {140, 0, 240, 200}}};
  Set("WinmobUseGDI", "1");
  Start();
  WinceDisplayState* d = WinceDisplayStateGet();
  MoveWindow(WinceEntryStateGet()->mainWindow, 0, 0, 200, 100, FALSE);
  // Under a quarter turn the client's width of 200 runs along the device's height. Rotation 1 thus
  // starts at row 320 - 200 = 120, rotation 2 at column 240 - 200 = 40 and row 320 - 100 = 220,
  // rotation 3 at column 240 - 100 = 140.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.rotation);
    *SurfaceDeviceDesc() = SurfaceDesc{240, 320, 480, PixelRGB565, d->dibBits};
    d->deviceRotation = row.rotation;
    // Narrows the device surface in place, which is why the full description is written back
    // before each row.
    ASSERT_EQ(DisplayUpdateClientRect(), 1);
    EXPECT_EQ(SurfaceDeviceDesc()->width, row.expected.right - row.expected.left);
    EXPECT_EQ(SurfaceDeviceDesc()->height, row.expected.bottom - row.expected.top);
    // The pixels move to the rectangle's first byte: rotation 2 gives 220 x 480 + 40 x 2 = 105680.
    EXPECT_EQ(SurfaceDeviceDesc()->pixels, d->dibBits + row.expected.top * 480 + row.expected.left * 2);
  }
  // A client area the device cannot hold changes nothing.
  MoveWindow(WinceEntryStateGet()->mainWindow, 0, 0, 300, 100, FALSE);
  *SurfaceDeviceDesc() = SurfaceDesc{240, 320, 480, PixelRGB565, d->dibBits};
  d->deviceRotation = 0;
  // 300 columns do not fit in 240, so the update is refused and the description keeps its full
  // width.
  EXPECT_EQ(DisplayUpdateClientRect(), 0);
  EXPECT_EQ(SurfaceDeviceDesc()->width, 240);
}

TEST_F(DisplayHostTest, SurfacePropertiesOtherThanZeroAreRefused) {
  ApplicationThreadEnter();
  // Property 0 takes a value without complaint. Any other number, negative ones included, answers
  // 1 and raises one error with the same code.
  EXPECT_EQ(HostSurfaceSetInt(0, 7), 0);
  EXPECT_TRUE(ErrorsTaken().empty());
  EXPECT_EQ(HostSurfaceSetInt(1, 0), 1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrSurface, 1, 1}}));
  // One error is expected again, not two, because ErrorsTaken() empties the record as it reads.
  EXPECT_EQ(HostSurfaceSetInt(-3, 0), 1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrSurface, 1, 1}}));
}

TEST_F(DisplayHostTest, TheCaptionComesFromTheSettings) {
  // The setting is UTF-8, where the accented letter takes two bytes. The 10 bytes become 9 UTF-16
  // units, the length expected below.
  Set("app_caption", "Caf\xC3\xA9 game");
  Start();
  WCHAR text[32];
  ASSERT_EQ(GetWindowTextW(WinceEntryStateGet()->mainWindow, text, 32), 9);
  EXPECT_EQ(std::u16string(text), u"Caf\u00E9 game");
}

TEST_F(DisplayHostTest, GdiRepaintsOnlyInTheBackground) {
  struct Row {
    const char* mode;
    int32_t activity;
    uint8_t pending;
    int blits;
  };
  // A repaint needs all three at once: the GDI back end, the activity in the background and no
  // rebuild pending. Each of the other rows breaks exactly one of these.
  const Row kRows[] = {{"1", kActivityBackground, 0, 1}, {"1", kActivityForeground, 0, 0},
                       {"1", kActivityBackground, 1, 0}, {"0", kActivityBackground, 0, 0}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.mode << " " << row.activity << " " << int(row.pending));
    Set("WinmobUseGDI", row.mode);
    Start();
    WinceEntryStateGet()->activity = row.activity;
    WinceDisplayStateGet()->resetupPending = row.pending;
    int before = WinceCallsOf("BitBlt");
    GdiRepaint();
    EXPECT_EQ(WinceCallsOf("BitBlt") - before, row.blits);
    // Taken back before NextRow(), which stops the Surface module before it resets the display
    // state.
    WinceDisplayStateGet()->resetupPending = 0;
    NextRow();
  }
}

TEST_F(DisplayHostTest, ClearScreenPacksTheColourInTheDibsType) {
  struct Row {
    int bits;
    DWORD r, g, b;
    const char* app;  // DoubleBuffer-free application type set through the clear colour's packing
    uint32_t expected;
  };
  // Red 0xFF, green 0x80, blue 0x10.
  const Row kRows[] = {{24, 0xFF0000, 0xFF00, 0xFF, "565", 0xFF8010}, {16, 0xF800, 0x07E0, 0x001F, "8888", 0xFC02}};
  // In the 16-bit row the colour packs as 565: 255 gives 31 << 11 = 0xF800, 128 gives 32 << 5 =
  // 0x0400 and 16 gives 2, together 0xFC02. The 24-bit row keeps the three bytes as they are.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.bits);
    WincePanelSet(240, 320, row.bits, row.r, row.g, row.b, 0);
    Set("WinmobUseGDI", "1");
    Set("WinMobClearScreenR", "255");
    Set("WinMobClearScreenG", "128");
    Set("WinMobClearScreenB", "16");
    Start();
    if (strcmp(row.app, "8888") == 0) {
      // The application's type changes after the display was set up, so the clear colour has to be
      // packed again. It is then in 8888 form while the DIB is 16-bit, and the clear must convert
      // it instead of writing it as it stands.
      ASSERT_EQ(n7qSurfaceSetup(PixelXRGB8888, 0, nullptr, 0), 0);
      DisplayRecreate();  // the clear colour now in the 8888 application type
      EXPECT_EQ(WinceDisplayStateGet()->clearColour, n7qSurfaceConvertRGB(255, 128, 16));
    }
    DisplayClearScreen(0);
    EXPECT_EQ(WinceScreenPixel(0, 0), row.expected);
    EXPECT_EQ(WinceScreenPixel(239, 319), row.expected);
    EXPECT_EQ(WinceScreenPixel(120, 7), row.expected);
    NextRow();
    EXPECT_EQ(WinceGdiObjects(), 0);
  }
}

TEST_F(DisplayHostTest, TheWaitCursorIsTheSystems) {
  HostSurfaceWaitCursorShow();
  // 32514 is the system's own IDC_WAIT, so no cursor of the program's is involved.
  EXPECT_EQ(WinceCursorShown(), 32514u);
}

TEST_F(DisplayHostTest, ClearScreenWithANonZeroArgumentSkipsDirectDraw) {
  Start();
  ASSERT_EQ(WinceDisplayStateGet()->backend, kBackendDirectDraw);
  int before = WinceCallsOf("BitBlt");
  // The two calls differ only in the argument: under DirectDraw 1 must draw nothing, while 0
  // clears with a single blit.
  DisplayClearScreen(1);
  EXPECT_EQ(WinceCallsOf("BitBlt"), before);
  DisplayClearScreen(0);
  EXPECT_EQ(WinceCallsOf("BitBlt"), before + 1);
}

}  // namespace
