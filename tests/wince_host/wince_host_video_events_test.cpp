// The movie player's events through the real callback registry: the handlers an application
// registers with the Video module hear started, paused, resumed and stopped, in that order.

#include <vector>

#include "callback/callback_registry.h"
#include "device/device_state.h"
#include "host/host_video.h"
#include "host_fixture.h"
#include "sound/media_modules.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "wince_api.h"
#include "program/wince_entry.h"
#include "media/wince_media.h"

using namespace wce;

namespace {

// Outside the fixture because the handler is a plain function with no object to write to; it
// outlives a test, so SetUp empties it.
std::vector<int> heard;

// Records the user value, not an event argument: each registration passes its own event number
// there, which lets one handler tell four events apart.
N7Q_APPCALL int OnVideoEvent(uintptr_t, uintptr_t user, uintptr_t, uintptr_t) {
  heard.push_back(static_cast<int>(user));
  return 0;
}

class VideoEventsTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    heard.clear();
    ModuleRowsRegister();
    // A failed ASSERT here skips the test body, but TearDown still runs, so its calls can meet a
    // setup that stopped halfway.
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModCallbacks | kModMemory), 0);
    DeviceStateGet()->appRunningFlag = 1;
    WinceClockHold();
    WinceSetScreen(240, 320);
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.lpszClassName = u"video_main";
    RegisterClassW(&c);
    WinceEntryStateGet()->mainWindow =
        CreateWindowExW(0, u"video_main", u"", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    WriteHostFile("clip.mp4", "....ftyp");
    WinceMediaScript movie;
    movie.video = true;
    WinceMediaScriptFile(u"\\clip.mp4", movie);
    ASSERT_EQ(HostVideoInit(), 0);
  }
  // Takes things down roughly in reverse: the player goes first, while callbacks and modules still
  // stand, and the loader heap goes after the modules.
  void TearDown() override {
    HostVideoTerminate();
    ReleaseGraph();
    DestroyCurrentPlayer();
    WinceEntryStateGet()->mainWindow = nullptr;
    DeviceStateGet()->appRunningFlag = 0;
    CallbackRemoveAll();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    WinceHostTest::TearDown();
  }
};

TEST_F(VideoEventsTest, EveryEventOfAMovieReachesItsHandler) {
  // Registered with stopped second, unlike the playing order, so the order heard cannot come from
  // the order of registration.
  for (int event : {kVideoEventStarted, kVideoEventStopped, kVideoEventPaused, kVideoEventResumed})
    ASSERT_EQ(n7qVideoRegister(event, OnVideoEvent, static_cast<uintptr_t>(event)), 0) << "event " << event;
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 100, 100, 1), 0);
  ASSERT_EQ(HostVideoPause(), 0);
  ASSERT_EQ(HostVideoResume(), 0);
  HostVideoStop();
  // Compares the whole list: a missing, repeated or misplaced event fails, as a second started
  // would give five entries.
  EXPECT_EQ(heard, (std::vector<int>{kVideoEventStarted, kVideoEventPaused, kVideoEventResumed, kVideoEventStopped}));
}

}  // namespace
