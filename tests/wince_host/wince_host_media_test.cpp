// The media host over the layer's scripted filter graphs: audio and movie players with their
// repeats, pause, resume, stop, volume, events and activity changes, the video window's
// rectangle, and JPEG stills drawn at the next paint. The settings are a real configuration,
// the surface's facts the Surface module's own (started on the main window), the movie volume
// the Video module's, the players' events reach a handler registered with the callback
// registry, as an application's does, and the device volume each player saves and puts back
// is the wave device's.

#include <string>
#include <utility>
#include <vector>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_audio.h"
#include "host/host_video.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/media_modules.h"
#include "startup/module_rows.h"
#include "surface/surface_module.h"
#include "wince_api.h"
#include "window/wince_activity.h"  // kMediaEventMessage
#include "display/wince_display.h"
#include "program/wince_entry.h"
#include "media/wince_media.h"
#include "media/wince_sound.h"

using namespace wce;

namespace {

// What the application's handlers heard.
struct MediaWorld {
  std::vector<std::pair<int, int>> sent;   // every event delivered, {device, event}, in order
  std::vector<int> busyAtSend;             // the busy byte while each ran
  std::function<void(int, int)> onSend;    // what the application does in its handler
};
// A global so that capture-free lambdas in the tests can reach it. SetUp replaces it whole, which
// also drops an onSend handler that an earlier test left behind.
MediaWorld world;

// The application's handler of every Audio and Video event; user holds device << 8 | event.
N7Q_APPCALL int OnMediaEvent(uintptr_t, uintptr_t user, uintptr_t, uintptr_t) {
  // The low eight bits hold the event and the rest the device, so a user value of 0x302 is
  // recorded as {3, 2}, the audio stopped event the tests look for.
  int device = static_cast<int>(user >> 8), event = static_cast<int>(user & 0xFF);
  world.sent.emplace_back(device, event);
  world.busyAtSend.push_back(MediaHostStateGet()->busy);
  // Runs after both records are made, so events from a play started inside the handler are listed
  // behind the one being handled.
  if (world.onSend) world.onSend(device, event);
  return 0;
}
enum : int32_t { kAudioEventCount = 3 };

}  // namespace

// The settings: a real configuration, fresh for each test.
void SettingsClear() {
  // Ending the configuration first drops what the previous test or table row set, so an absent key
  // really is absent after the start.
  ConfigTerminate();
  ConfigInit();
}
// Values are stored as text. Some take effect only at a start: the tests of AudioVolumeDefault,
// SupportsAudio and SupportsVideoWindow restart their host after setting them, and
// SurfacePixelDouble is followed by a new SurfaceStart.
void Setting(const char* key, int value) { ConfigSet(N7Q_CONFIG_MAIN_SECTION, key, std::to_string(value).c_str(), 1); }

namespace {

using Sent = std::vector<std::pair<int, int>>;
using Errors = std::vector<HostRecord::Error>;
// The third field is 1 in each expected error, so a comparison with ErrorsTaken covers it as well
// as the device and the code.
HostRecord::Error Err(uint32_t device, int32_t code) { return HostRecord::Error{device, code, 1}; }

// Brings up what the media host leans on (window, callback registry, Video module, surface) and
// checks on the way down that no COM object, task memory or COM start is left. A test that stops a
// host itself must leave the state such that TearDown can stop it again.
class WinceMediaTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    ApplicationThreadEnter();  // the errors stay for the test to read, as the application's
    world = MediaWorld{};
    // Cleared before the Video module and the audio host start, so both begin without settings,
    // and a test that wants another start value has to restart its host.
    SettingsClear();
    *MediaHostStateGet() = MediaHostState{0, 0, 0, nullptr, 0, kMediaStopped, kMediaStopped};
    // With the clock held, time moves by WinceClockAdvance, which is what lets tests expect exact
    // positions such as 250 ms.
    WinceClockHold();
    WinceSetScreen(240, 320);
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.lpszClassName = u"media_main";
    RegisterClassW(&c);
    WinceEntryState* s = WinceEntryStateGet();
    s->mainWindow = CreateWindowExW(0, u"media_main", u"", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    SetBaseName(u"game");
    // The callback registry and the Video module (whose start is the host's video start).
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModCallbacks | kModMemory | kModVideo), 0);
    ASSERT_TRUE(ModuleIsStarted(kModVideo));
    // The device core's start made the process's error record afresh: what the host leaves
    // there is kept again, for the test to read back as the application would.
    if (ThreadRuntimeState* record = ThreadRuntimeStateGet(); record && record->errorRecordingCount <= 0)
      ErrorRecordingEnable();
    DeviceStateGet()->appRunningFlag = 1;
    // One handler serves all the events, so each registration carries its own device and event in
    // the user value for OnMediaEvent to unpack.
    for (int32_t event = 0; event < kAudioEventCount; ++event)
      ASSERT_EQ(n7qAudioRegister(event, OnMediaEvent, static_cast<uintptr_t>(kErrAudio << 8 | event)), 0);
    for (int32_t event = 0; event < kVideoEventCount; ++event)
      ASSERT_EQ(n7qVideoRegister(event, OnMediaEvent, static_cast<uintptr_t>(kErrVideo << 8 | event)), 0);
    SurfaceStart();
    // Counted once the surface is up and before a graph is built. TearDown compares before it ends
    // the surface, so whatever COM objects the surface holds stand on both sides of the
    // comparison.
    live_at_start_ = WinceComLiveObjects();
    // A playable name has two parts here: the file on the host and the script that decides how its
    // graph behaves. \gone.mp3 and \gone.mp4 have neither and give error 1000.
    WriteHostFile("song.mp3", "ID3....");
    WriteHostFile("tune.mid", "MThd....");
    WriteHostFile("clip.mp4", "....ftyp");
    Script(u"\\song.mp3", WinceMediaScript{});
    Script(u"\\tune.mid", WinceMediaScript{});
    WinceMediaScript movie;
    movie.video = true;
    Script(u"\\clip.mp4", movie);
    // Audio has no module row in this start, so its host is started by hand; TearDown ends it by
    // hand too.
    ASSERT_EQ(HostAudioInit(), 0);
  }
  void TearDown() override {
    // Both hosts stop before the counts are read, because their COM starts and the current player
    // would otherwise still show. The surface ends after the live object count, to match where
    // SetUp took it.
    HostAudioTerminate();
    ModuleStop(kModVideo);
    ReleaseGraph();
    DestroyCurrentPlayer();
    EXPECT_EQ(WinceComLiveObjects(), live_at_start_) << "every graph, filter and image released";
    EXPECT_EQ(WinceComLiveTaskMemory(), 0);
    EXPECT_EQ(WinceComInitCount(), 0) << "every COM start stopped";
    if (surface_started_) SurfaceTerminate();
    *WinceDisplayStateGet() = WinceDisplayState{};
    DeviceStateGet()->appRunningFlag = 0;
    CallbackRemoveAll();
    // The remaining modules stop before the loader heap goes, the reverse of the order in SetUp.
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    WinceEntryStateGet()->mainWindow = nullptr;
    ConfigTerminate();
    WinceHostTest::TearDown();
  }
  // The Surface module started (again) on the main window with the settings and the panel as
  // they are now: the players read the surface's facts from it.
  void SurfaceStart() {
    // A test may call this again after changing a setting or the panel, so a running surface is
    // ended first; the flag keeps the first call from ending one that never started.
    if (surface_started_) SurfaceTerminate();
    *WinceDisplayStateGet() = WinceDisplayState{};
    // Put back together with the display state before SurfaceInit, so a start in the middle of a
    // test begins from the same point as the first.
    WinceEntryStateGet()->activity = kActivityNotShown;
    ASSERT_EQ(SurfaceInit(), 0);
    surface_started_ = true;
    SurfaceConfigure();
    // The still rotation test depends on this backend, since it expects a device size of 240x320
    // whatever way the panel is turned.
    ASSERT_EQ(WinceDisplayStateGet()->backend, kBackendDirectDraw);
  }
  static void SetBaseName(const char16_t* name) {
    WinceEntryState* s = WinceEntryStateGet();
    size_t i = 0;
    // Stops one unit short of the array so the terminator always fits; a longer name is cut.
    for (; name[i] != 0 && i < kBaseNameUnits - 1; ++i) s->baseName[i] = name[i];
    s->baseName[i] = 0;
  }
  static void Script(LPCWSTR path, const WinceMediaScript& script) { WinceMediaScriptFile(path, script); }
  static MediaHostState& Media() { return *MediaHostStateGet(); }
  // What the pump and the window procedure do for the media: the graph's notices, the poll,
  // the queued end callback.
  static void Pump() {
    MSG m;
    // The same value as lower and upper bound takes out media notices alone. A WM_PAINT waiting
    // for a still stays in the queue for the test that paints it.
    while (PeekMessageW(&m, WinceEntryStateGet()->mainWindow, kMediaEventMessage, kMediaEventMessage, PM_REMOVE)) {
      // Handling one notice can end the player, as an abort does, while more notices are still
      // queued; those are taken out and dropped.
      if (MediaPlayerExists()) MediaEventsHandle();
    }
    // The poll comes after the notices and before the delivery: it sees an end they reported and
    // queues the callback, which then goes out in the same pump.
    MediaPoll();
    MediaEndCallbackDeliver();
  }
  // Plays until the current graph reaches its end once more.
  static void PlayThrough(uint32_t ms = 1000) {
    // The default 1000 ms takes an unmodified script to its end. A script with an abort at 10 ms
    // needs just that much.
    WinceClockAdvance(ms);
    Pump();
  }
  // The count runs on through the whole test, so callers compare it with a value taken earlier.
  static int Rewinds() { return WinceCallsOf("IMediaSeeking::SetPositions"); }
  int live_at_start_ = 0;
  bool surface_started_ = false;
};

// ---- Repeats and the end callback -----------------------------------------------------------

TEST_F(WinceMediaTest, RepeatCountsRewindThenQueueOneEndCallback) {
  // A count of 0 repeats without end, so five ends make five rewinds and no callback. A count of 3
  // rewinds at the first two ends and stops at the third: 3 plays, 2 rewinds, 1 callback. A count
  // of 1 never rewinds.
  struct Row {
    int count;
    int plays;          // ends played through
    int rewinds;
    size_t endCallbacks;
  } rows[] = {{0, 5, 5, 0}, {1, 1, 0, 1}, {3, 3, 2, 1}};
  for (const Row& r : rows) {
    world.sent.clear();
    int rewinds_before = Rewinds();
    ASSERT_EQ(HostAudioPlayFile("\\song.mp3", r.count, 2), 0) << r.count;
    for (int i = 0; i < r.plays; ++i) PlayThrough();
    EXPECT_EQ(Rewinds() - rewinds_before, r.rewinds) << r.count;
    // Sent(n, pair) builds n copies of the pair, so a row with 0 end callbacks expects an empty
    // list.
    EXPECT_EQ(world.sent, Sent(r.endCallbacks, {3, 2})) << r.count;
    EXPECT_EQ(MediaPlayerExists(), r.endCallbacks == 0) << r.count;
    if (r.endCallbacks) {
      EXPECT_EQ(HostAudioGetInt(1), 0) << "stopped";
      PlayThrough();
      EXPECT_EQ(world.sent.size(), 1u) << "one end callback only";
    }
    // For the endless row this stop ends a live play and sends a stopped event of its own, which
    // is why the list is cleared at the top of the loop.
    HostAudioStop();
  }
}

TEST_F(WinceMediaTest, TheEndCallbackWaitsForThePumpAndForBusyToClear) {
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  WinceClockAdvance(1000);
  MSG m;
  // The steps of Pump are done by hand here, so the state between the poll that queues the
  // callback and its delivery can be looked at.
  ASSERT_TRUE(PeekMessageW(&m, WinceEntryStateGet()->mainWindow, kMediaEventMessage, kMediaEventMessage, PM_REMOVE));
  MediaEventsHandle();
  MediaPoll();
  EXPECT_FALSE(MediaPlayerExists());
  EXPECT_TRUE(Media().endCallbackPending);
  EXPECT_TRUE(world.sent.empty()) << "the poll only queues it";
  // Stands in for an application callback in progress. The delivery must leave the pending flag
  // set, since the call after busy is cleared still has to send the event.
  Media().busy = 1;
  MediaEndCallbackDeliver();
  EXPECT_TRUE(world.sent.empty()) << "never while busy";
  Media().busy = 0;
  MediaEndCallbackDeliver();
  EXPECT_EQ(world.sent, (Sent{{3, 2}}));
  EXPECT_EQ(world.busyAtSend, std::vector<int>{1}) << "busy is set around the delivery";
  EXPECT_FALSE(Media().endCallbackPending);
}

// ---- Volume ---------------------------------------------------------------------------------

TEST_F(WinceMediaTest, VolumeLevelsInHundredthsOfADecibel) {
  // The expected levels follow (volume - 256) * 10000 / 256, cut toward zero: 128 gives -5000 and
  // 255 gives -39 from -39.06. Above 256 the level stays at 0, the top of DirectShow's range, so
  // 300 reads like 256.
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  struct Row {
    int volume;
    LONG level;
  } rows[] = {{0, -10000}, {128, -5000}, {192, -2500}, {255, -39}, {256, 0}, {300, 0}};
  for (const Row& r : rows) {
    // The stored setting and the argument get the same number, so the expected level holds
    // whichever of the two the host works from.
    AudioHostSettingsSet(1, r.volume);
    EXPECT_EQ(HostAudioSetInt(0, r.volume), 0);
    EXPECT_EQ(WinceMediaGraph().volume, r.level) << r.volume;
  }
  EXPECT_TRUE(ErrorsTaken().empty());
}

TEST_F(WinceMediaTest, EachPlayerSavesTheDeviceVolumeAndPutsItBackWhenItGoes) {
  // The low word is the left channel and the high word the right, so this sets both to 0x4000.
  ASSERT_EQ(waveOutSetVolume(nullptr, 0x40004000u), MMSYSERR_NOERROR);
  // The sound output open, as a running application's is (its open waits on the clock).
  WinceClockRun();
  ASSERT_EQ(HostSoundOpen(), 1);
  WinceClockHold();
  // The log keeps arguments as 32-bit values, so the handle is cut to the same width for the
  // comparison.
  const uint32_t device = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(SoundRingGet()->device));
  // The wave device's volume calls since the log's index from.
  auto volume_calls = [](int from) {
    // Collects all the volume calls so far and drops the first ones up to from. The index must
    // come from logged() just before the step under test.
    std::vector<LoggedCall> out;
    for (const LoggedCall& c : CallsNamed({"waveOutGetVolume", "waveOutSetVolume"})) out.push_back(c);
    return std::vector<LoggedCall>(out.begin() + from, out.end());
  };
  auto logged = [&] { return static_cast<int>(volume_calls(0).size()); };
  int from = logged();
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  EXPECT_EQ(volume_calls(from), (std::vector<LoggedCall>{{"waveOutGetVolume", {device}}})) << "saved";
  ASSERT_EQ(waveOutSetVolume(nullptr, 0x10001000u), MMSYSERR_NOERROR);  // changed while it plays
  // Taken again after the test's own waveOutSetVolume, so that call can't appear among the host's.
  from = logged();
  // The order matters: the song's 0x4000 goes back before the movie reads the device. Were the
  // movie to read first, it would save the 0x1000 set meanwhile and later put that back instead.
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 100, 100, 1), 0);
  EXPECT_EQ(volume_calls(from), (std::vector<LoggedCall>{{"waveOutSetVolume", {device, 0x40004000u}},
                                                         {"waveOutGetVolume", {device}}}))
      << "the movie replaced the song: the song's volume back, then the movie's saved";
  EXPECT_EQ(WinceWaveVolume(), 0x40004000u);
  ASSERT_EQ(waveOutSetVolume(nullptr, 0x30003000u), MMSYSERR_NOERROR);
  from = logged();
  HostVideoStop();
  DestroyCurrentPlayer();
  EXPECT_EQ(volume_calls(from), (std::vector<LoggedCall>{{"waveOutSetVolume", {device, 0x40004000u}}}));
  EXPECT_EQ(WinceWaveVolume(), 0x40004000u) << "what the movie found";
  WinceClockRun();
  HostSoundClose();
  WinceClockHold();
}

TEST_F(WinceMediaTest, APartialRenderPlaysWithoutVolumeControl) {
  WinceMediaScript partial;
  // A success code, meaning that some streams of the file found no renderer. The play therefore
  // goes on, but a volume request fails with error 6 and never reaches put_Volume.
  partial.render = VFW_S_PARTIAL_RENDER;
  Script(u"\\song.mp3", partial);
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  EXPECT_EQ(HostAudioGetInt(1), 1) << "it plays";
  EXPECT_TRUE(ErrorsTaken().empty());
  EXPECT_EQ(HostAudioSetInt(0, 100), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 6)}));
  EXPECT_EQ(WinceCallsOf("IBasicAudio::put_Volume"), 0);
}

TEST_F(WinceMediaTest, AudioVolumeDefaultStartsAt76AndSupportsAudioOffRefusesQuietly) {
  EXPECT_EQ(AudioEffectiveVolume(), 76);
  Setting("AudioVolumeDefault", 200);
  // The new default is picked up by the restart; until then the effective volume would still come
  // from the earlier start.
  HostAudioTerminate();
  HostAudioInit();
  EXPECT_EQ(AudioEffectiveVolume(), 200);
  Setting("SupportsAudio", 0);
  HostAudioTerminate();
  HostAudioInit();
  // Refused with result 1 but with no error recorded, and before a graph is made, as the made
  // count of 0 shows.
  EXPECT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 1);
  EXPECT_TRUE(ErrorsTaken().empty());
  EXPECT_EQ(WinceMediaGraph().made, 0);
}

// ---- Building the graph ---------------------------------------------------------------------

constexpr CLSID kMp3Source{0x5eed0001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
// The standard pattern for audio subtypes: the wave format tag, 0x55 for MP3, in front of a fixed
// tail.
constexpr GUID kMp3{0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

TEST_F(WinceMediaTest, AnMp3ThatDoesNotRenderIsTriedThroughTheFilterLookup) {
  WinceMediaRegisterFilter(kMp3Source, MEDIATYPE_Audio, kMp3, true);
  WinceMediaScript script;
  // Both files fail in RenderFile, so whether a play succeeds depends on the filter lookup alone.
  script.render = VFW_E_UNSUPPORTED_STREAM;
  Script(u"\\song.mp3", script);
  Script(u"\\tune.mid", script);
  // With the setting absent, an MP3 goes to RenderFile first and to the lookup after it fails. At
  // 0 there is no lookup and error 1000 remains; at 1 the lookup comes first and RenderFile is
  // skipped. The MIDI file, codec 1, gets no lookup even with the setting absent.
  struct Row {
    const char* setting;  // null: absent
    int value;
    const char* file;
    int codec;
    int result;
    int renderFiles, lookups;
    Errors errors;
  } rows[] = {
      {nullptr, 0, "\\song.mp3", 2, 0, 1, 1, {}},
      {"WinMobFindDSFilterByCodec", 0, "\\song.mp3", 2, 1, 1, 0, {Err(3, 1000)}},
      {"WinMobFindDSFilterByCodec", 1, "\\song.mp3", 2, 0, 0, 1, {}},
      {nullptr, 0, "\\tune.mid", 1, 1, 1, 0, {Err(3, 1000)}},
  };
  for (const Row& r : rows) {
    SettingsClear();
    if (r.setting) Setting(r.setting, r.value);
    // Empties the record, so the errors compared below belong to this row.
    ErrorsTaken();
    int render_files = WinceCallsOf("IGraphBuilder::RenderFile");
    int lookups = WinceCallsOf("IFilterMapper::EnumMatchingFilters");
    EXPECT_EQ(HostAudioPlayFile(r.file, 1, r.codec), r.result) << static_cast<int>(&r - rows);
    EXPECT_EQ(WinceCallsOf("IGraphBuilder::RenderFile") - render_files, r.renderFiles) << static_cast<int>(&r - rows);
    EXPECT_EQ(WinceCallsOf("IFilterMapper::EnumMatchingFilters") - lookups, r.lookups) << static_cast<int>(&r - rows);
    EXPECT_EQ(ErrorsTaken(), r.errors) << static_cast<int>(&r - rows);
    if (r.result == 0) {
      EXPECT_EQ(HostAudioGetInt(1), 1);
      EXPECT_EQ(WinceMediaGraph().filters, 1) << "the source filter went into the graph";
    }
    HostAudioStop();
    // Holds for the failed rows too: a graph that could not render its file must be given up as
    // fully as one that played.
    EXPECT_EQ(WinceComLiveObjects(), live_at_start_) << static_cast<int>(&r - rows);
  }
}

TEST_F(WinceMediaTest, PlayFailuresReleaseTheirPlayer) {
  // Turns the filter lookup off, so a failure is not followed by a second way of building the
  // graph.
  Setting("WinMobFindDSFilterByCodec", 0);
  // Three points of failure in turn: making the graph, running it, and a file that is not there.
  // The first two record error 6, the missing file 1000, and each must leave no player and no live
  // object behind.
  WinceFailCall("CoCreateInstance", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  EXPECT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 6)}));
  WinceFailCall("IMediaControl::Run", 1, static_cast<DWORD>(E_FAIL));
  EXPECT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 6)}));
  EXPECT_EQ(HostAudioPlayFile("\\gone.mp3", 1, 2), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 1000)}));
  EXPECT_FALSE(MediaPlayerExists());
  EXPECT_EQ(HostAudioGetInt(1), 0);
  EXPECT_EQ(WinceComLiveObjects(), live_at_start_);
}

TEST_F(WinceMediaTest, AGraphThatNeverSettlesIsGivenUpAfterTheWaitsBound) {
  WinceMediaScript restless;
  // The graph keeps reporting that it is between two states, so a wait can end only by its own
  // limit.
  restless.between_states = 1000000;
  Script(u"\\song.mp3", restless);
  EXPECT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 6)}));
  std::vector<LoggedCall> polls = CallsNamed({"IMediaControl::GetState"});
  ASSERT_GE(polls.size(), 100u);
  // One wait of 100 polls belongs to the start and up to two more to the release, which gives 300
  // as the ceiling. At 100 ms a poll, one wait comes to at most about ten seconds.
  EXPECT_LE(polls.size(), 300u) << "the start's wait and the release's waits, 100 polls each";
  EXPECT_EQ(polls.front().args, std::vector<uint32_t>{100}) << "a wait polls with 100 ms";
  EXPECT_FALSE(MediaPlayerExists());
}

// ---- Pause, resume, stop --------------------------------------------------------------------

TEST_F(WinceMediaTest, PauseResumeStopMatrix) {
  // The order counts: the test for setup >= kPlaying starts a song for kPlaying, kPaused and
  // kFailed alike, and the later steps change that play further.
  enum Setup { kNone, kOtherKind, kPlaying, kPaused, kFailed };
  // A request that does not fit the current state gives 1001 and leaves the state as it was:
  // resume while playing, pause while paused, or either one without an audio player. If the
  // graph's state can't be read, the error is 6 and the status becomes 3.
  struct Row {
    Setup setup;
    int (*op)();
    int result;
    Errors errors;
    // 0 is stopped, 1 playing, 2 paused and 3 failed.
    int status;  // afterwards
    Sent sent;
  } rows[] = {
      {kNone, HostAudioPause, 1, {Err(3, 1001)}, 0, {}},
      {kNone, HostAudioResume, 1, {Err(3, 1001)}, 0, {}},
      {kOtherKind, HostAudioPause, 1, {Err(3, 1001)}, 0, {}},
      {kPlaying, HostAudioPause, 0, {}, 2, {}},
      {kPlaying, HostAudioResume, 1, {Err(3, 1001)}, 1, {}},
      {kPaused, HostAudioPause, 1, {Err(3, 1001)}, 2, {}},
      {kPaused, HostAudioResume, 0, {}, 1, {}},
      {kFailed, HostAudioPause, 1, {Err(3, 6)}, 3, {}},
      {kFailed, HostAudioResume, 1, {Err(3, 6)}, 3, {}},
  };
  for (const Row& r : rows) {
    int i = static_cast<int>(&r - rows);
    // Both kinds are stopped, because the last row may have left a movie, a song or the failed
    // status 3, which a stop clears.
    HostAudioStop();
    HostVideoStop();
    if (r.setup == kOtherKind) {
      ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
    }
    if (r.setup >= kPlaying) {
      ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
    }
    if (r.setup == kPaused) {
      ASSERT_EQ(HostAudioPause(), 0);
    }
    // Armed after the play has started, so the failure hits the state query of the pause or resume
    // and not the wait during the start.
    if (r.setup == kFailed) WinceFailCall("IMediaControl::GetState", 1, static_cast<DWORD>(E_UNEXPECTED));
    // The setup and the stops may have sent events or recorded errors; both lists are emptied
    // right before the operation under test.
    ErrorsTaken();
    world.sent.clear();
    EXPECT_EQ(r.op(), r.result) << i;
    EXPECT_EQ(ErrorsTaken(), r.errors) << i;
    EXPECT_EQ(HostAudioGetInt(1), r.status) << i;
    EXPECT_EQ(world.sent, r.sent) << i;
  }
}

TEST_F(WinceMediaTest, AFailingPauseEndsThePlayWithItsStoppedEvent) {
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  EXPECT_TRUE(ErrorsTaken().empty());
  // Here the graph refuses the pause itself, which ends the play: the stopped event goes out and
  // the player is gone. The kFailed rows above, where the state query fails, send no event.
  WinceFailCall("IMediaControl::Pause", 1, static_cast<DWORD>(E_FAIL));
  EXPECT_EQ(HostAudioPause(), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 6)}));
  EXPECT_EQ(world.sent, (Sent{{3, 2}}));
  EXPECT_FALSE(MediaPlayerExists());
  EXPECT_EQ(HostAudioGetInt(1), 3) << "failed";
  HostAudioStop();
  EXPECT_EQ(HostAudioGetInt(1), 0) << "the next stop request clears it";
}

TEST_F(WinceMediaTest, StopSendsTheStoppedEventOnlyForAPlay) {
  HostAudioStop();
  EXPECT_TRUE(world.sent.empty());
  EXPECT_TRUE(ErrorsTaken().empty());
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  HostAudioStop();
  EXPECT_EQ(world.sent, (Sent{{3, 2}}));
  EXPECT_FALSE(MediaPlayerExists());
  EXPECT_EQ(WinceMediaGraph().live, 0);
}

// ---- Replacement ----------------------------------------------------------------------------

TEST_F(WinceMediaTest, ANewPlaySendsTheOldStoppedEventAndMayBeReplacedFromIt) {
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  EXPECT_EQ(HostAudioPlayFile("\\tune.mid", 1, 1), 0);
  EXPECT_EQ(world.sent, (Sent{{3, 2}}));
  EXPECT_EQ(WinceMediaGraph().live, 1);
  // The application starts another play from the stopped callback: the outer request makes
  // no second player, and the inner one's own replacement sends nothing (busy).
  world.onSend = [](int, int) {
    // Cleared before the inner play, so a further event could not start yet another one from
    // within.
    world.onSend = nullptr;
    EXPECT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  };
  // Returns 0 although it built nothing itself. The one live graph afterwards is the inner
  // request's song, and the status of 1 is that song playing.
  EXPECT_EQ(HostAudioPlayFile("\\tune.mid", 1, 1), 0);
  EXPECT_EQ(world.sent, (Sent{{3, 2}, {3, 2}}));
  EXPECT_EQ(WinceMediaGraph().live, 1);
  EXPECT_EQ(HostAudioGetInt(1), 1);
  EXPECT_TRUE(ErrorsTaken().empty());
}

// ---- Events and activity --------------------------------------------------------------------

TEST_F(WinceMediaTest, AbortEventsEndThePlayer) {
  for (LONG abort : {LONG{EC_USERABORT}, LONG{EC_ERRORABORT}}) {
    WinceMediaScript script;
    script.abort_at_ms = 10;
    script.abort_event = abort;
    Script(u"\\song.mp3", script);
    ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
    // Ten milliseconds bring the script just to its abort event. With a repeat count of 0 no
    // ordinary end could have ended the player instead.
    PlayThrough(10);
    EXPECT_FALSE(MediaPlayerExists());
    // A user abort counts as a normal stop and reads 0; an error abort leaves the failed status 3.
    EXPECT_EQ(HostAudioGetInt(1), abort == EC_USERABORT ? 0 : 3);
    EXPECT_EQ(WinceMediaGraph().live, 0);
    EXPECT_TRUE(world.sent.empty()) << "an abort queues no end callback";
    // Clears that failed status before the next kind of abort is tried.
    HostAudioStop();
  }
}

TEST_F(WinceMediaTest, BackgroundPausesAndForegroundRunsWhatWasPlaying) {
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  // The graph is paused while the status stays 1, unlike a pause by the application, which reads
  // 2. That difference shows on return: the first play runs again and the paused one does not.
  EXPECT_EQ(SuspendForBackground(), 0);
  EXPECT_EQ(WinceMediaGraph().state, State_Paused);
  EXPECT_EQ(WinceMediaGraph().notify_window, nullptr) << "no notices in the background";
  EXPECT_EQ(HostAudioGetInt(1), 1) << "the state word stays";
  EXPECT_EQ(ResumeFromBackground(), 0);
  EXPECT_EQ(WinceMediaGraph().state, State_Running);
  EXPECT_EQ(WinceMediaGraph().notify_window, WinceEntryStateGet()->mainWindow);
  EXPECT_EQ(WinceMediaGraph().notify_message, LONG{kMediaEventMessage});
  ASSERT_EQ(HostAudioPause(), 0);
  SuspendForBackground();
  ResumeFromBackground();
  EXPECT_EQ(WinceMediaGraph().state, State_Paused) << "a paused play stays paused";
}

// ---- Temporary files ------------------------------------------------------------------------

TEST_F(WinceMediaTest, PlayersDeleteTheirTemporaryFilesAndNoOthers) {
  MakeHostFolder("Temp");
  WriteHostFile("Temp/gameMediaBuffer.mp3", "x");
  WriteHostFile("Temp/gameMediaBuffer.tmp", "x");
  WriteHostFile("Temp/gameImageBuffer.jpg", "x");
  WriteHostFile("Temp/otherMediaBuffer.mp3", "x");
  // Windows refuses to delete a read-only file, so the player has to clear the attribute before
  // this one can go.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\gameMediaBuffer.tmp", FILE_ATTRIBUTE_READONLY));
  // Files named after the program's base name and MediaBuffer go when the play starts, whatever
  // their extension. The still's ImageBuffer file and another program's buffer share just a part
  // of that name and stay.
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\gameMediaBuffer.mp3"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\gameMediaBuffer.tmp"), INVALID_FILE_ATTRIBUTES) << "read-only too";
  EXPECT_NE(GetFileAttributesW(u"\\Temp\\gameImageBuffer.jpg"), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(u"\\Temp\\otherMediaBuffer.mp3"), INVALID_FILE_ATTRIBUTES);
  // Written while the song plays, after the start's own cleaning, so its absence later must come
  // from the player's end.
  WriteHostFile("Temp/gameMediaBuffer.wav", "x");
  HostAudioStop();
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\gameMediaBuffer.wav"), INVALID_FILE_ATTRIBUTES) << "and at destruction";
}

TEST_F(WinceMediaTest, ALongBaseNameIsCutSoBothTempNamesStayTerminated) {
  SetBaseName(std::u16string(127, u'n').c_str());
  char media[kMediaTextBytes], image[kMediaTextBytes];
  MediaTempName(media, "", "MediaBuffer");
  MediaTempName(image, "\\Temp\\", "ImageBuffer.jpg");
  // Both names come to 127 characters: 116 + 11 here, and 6 + 106 + 15 for the image path. The
  // base name is what gets cut; the folder and the suffix stay whole, so the names still match
  // their files.
  EXPECT_EQ(std::string(media), std::string(116, 'n') + "MediaBuffer");
  EXPECT_EQ(std::string(image), "\\Temp\\" + std::string(106, 'n') + "ImageBuffer.jpg");
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0) << "a player of that program still plays";
  EXPECT_EQ(std::string(Media().current->tempBase), std::string(116, 'n') + "MediaBuffer");
}

// ---- The audio roles' small answers ---------------------------------------------------------

TEST_F(WinceMediaTest, AudioPropertiesAndCodecs) {
  EXPECT_EQ(HostAudioGetInt(4), 0);
  EXPECT_EQ(HostAudioGetInt(5), 1);
  EXPECT_EQ(HostAudioGetInt(2), 0) << "no position without a play";
  // Property 4 accepts the value it already reports, 0, and refuses 1 with error 1. Property 1,
  // the status, cannot be set at all.
  EXPECT_EQ(HostAudioSetInt(4, 0), 0);
  EXPECT_TRUE(ErrorsTaken().empty());
  EXPECT_EQ(HostAudioSetInt(4, 1), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 1)}));
  EXPECT_EQ(HostAudioSetInt(1, 0), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 1)}));
  EXPECT_EQ(HostAudioGetInt(3), -1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 1)}));
  // Audio is played from files alone here: a play from memory fails with error 7.
  EXPECT_EQ(HostAudioPlayBuffer("ID3", 3, 1, 2), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(3, 7)}));
  std::vector<int> supported;
  for (int codec = 0; codec <= 9; ++codec) {
    if (HostAudioIsCodecSupported(codec)) supported.push_back(codec);
  }
  EXPECT_EQ(supported, (std::vector<int>{1, 2, 6}));
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 1, 2), 0);
  WinceClockAdvance(250);
  EXPECT_EQ(HostAudioGetInt(2), 250);
  HostAudioPause();
  // The position was 250 ms at the pause and must not take up the 100 ms that pass during it.
  WinceClockAdvance(100);
  EXPECT_EQ(HostAudioGetInt(2), 250);
  EXPECT_EQ(HostAudioGetInt(1), 2);
}

TEST_F(WinceMediaTest, TheFocusGoesBackToTheMainWindowAfterAGraphOperation) {
  HWND main = WinceEntryStateGet()->mainWindow;
  HWND other = CreateWindowExW(0, u"media_main", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetFocus(other);
  ASSERT_EQ(GetFocus(), other);
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  EXPECT_EQ(GetFocus(), main);
  // The steps run in order on one play, each starting from what the last one left: resume needs
  // the pause before it. The repeat count of 0 keeps the song from ending in between.
  struct Step {
    const char* name;
    void (*run)();
  } steps[] = {
      {"pause", [] { HostAudioPause(); }},
      {"resume", [] { HostAudioResume(); }},
      {"poll", [] { MediaPoll(); }},
      {"events", [] { MediaEventsHandle(); }},
      {"background", [] { SuspendForBackground(); }},
      {"stop", [] { HostAudioStop(); }},
  };
  for (const Step& step : steps) {
    // Set before each step, since the previous one has just given the focus back to the main
    // window.
    SetFocus(other);
    step.run();
    EXPECT_EQ(GetFocus(), main) << step.name;
  }
  SetFocus(other);
  HostAudioGetInt(1);
  EXPECT_EQ(GetFocus(), other) << "the status is the state word: no graph touched";
  DestroyWindow(other);
}

// ---- Video ------------------------------------------------------------------------------------

TEST_F(WinceMediaTest, MovieRectanglesFitTheSurface) {
  // Row 1 moves -10 to 0 and keeps the width. In row 2, 200 + 100 passes 240, so the movie takes
  // the full width from 0. Row 3 doubles for the device, 10 to 20 and 100 to 200, and the query
  // halves again. Row 4 fits the turned width of 320, but the query measures against the 240 pixel
  // screen and answers a width of 0.
  struct Row {
    int x, y, w, h;
    int pixelDouble, direction, appWidth, appHeight;
    std::vector<LONG> window;  // left, top, width, height
    std::vector<int> query;    // VideoWindowLeft / Top / Width / Height
  } rows[] = {
      {-10, 20, 100, 50, 0, 0, 240, 320, {0, 20, 100, 50}, {0, 20, 100, 50}},
      {200, 0, 100, 50, 0, 0, 240, 320, {0, 0, 240, 50}, {0, 0, 240, 50}},
      {10, 10, 100, 80, 1, 0, 120, 160, {20, 20, 200, 160}, {10, 10, 100, 80}},
      // A turned application surface is wider than the device.
      {200, 0, 100, 50, 0, 1, 320, 240, {200, 0, 100, 50}, {200, 0, 0, 50}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    // A 240x320 screen; SurfacePixelDouble halves the application surface.
    Setting("SurfacePixelDouble", r.pixelDouble);
    // The surface reads its settings as it starts, so the new value needs a new start; the row's
    // direction is then given by the setup call.
    SurfaceStart();
    ASSERT_EQ(n7qSurfaceSetup(PixelRGB565, 0, nullptr, r.direction), 0);
    ASSERT_EQ(SurfaceAppWidth(), r.appWidth);
    ASSERT_EQ(SurfaceAppHeight(), r.appHeight);
    ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, r.x, r.y, r.w, r.h, 1), 0);
    WinceVideoWindowFacts w = WinceMediaVideoWindow();
    EXPECT_EQ((std::vector<LONG>{w.left, w.top, w.width, w.height}), r.window);
    MediaPlayer* p = Media().current;
    ASSERT_TRUE(VideoWindowActive(p));
    EXPECT_EQ((std::vector<int>{VideoWindowLeft(p), VideoWindowTop(p), VideoWindowWidth(p), VideoWindowHeight(p)}),
              r.query);
    EXPECT_EQ(w.owner, WinceEntryStateGet()->mainWindow);
    EXPECT_EQ(w.drain, WinceEntryStateGet()->mainWindow);
    // The bits for a child window, 0x40000000, and a visible one, 0x10000000.
    EXPECT_EQ(w.style & 0x50000000, 0x50000000);
    HostVideoStop();
  }
}

TEST_F(WinceMediaTest, TheRectangleQueryClampsToTheScreen) {
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 100, 100, 1), 0);
  MediaPlayer* p = Media().current;
  // Moves the window behind the host's back, to check that the query reads the window and not the
  // requested rectangle. 300 and 400 are held to the last pixel of each side, 239 and 319.
  WinceMediaVideoWindowMove(300, 400, 10, 10);
  EXPECT_EQ(VideoWindowLeft(p), 239);
  EXPECT_EQ(VideoWindowTop(p), 319);
  EXPECT_EQ(VideoWindowWidth(p), 0) << "the window reaches past the screen";
  EXPECT_EQ(VideoWindowHeight(p), 0);
  // Touches both edges exactly, 200 + 40 = 240 and 300 + 20 = 320, which still counts as inside,
  // so the full size is reported.
  WinceMediaVideoWindowMove(200, 300, 40, 20);
  EXPECT_EQ(VideoWindowWidth(p), 40);
  EXPECT_EQ(VideoWindowHeight(p), 20);
  ASSERT_EQ(HostVideoPause(), 0);
  EXPECT_TRUE(VideoWindowActive(p)) << "paused counts";
  HostVideoStop();
}

TEST_F(WinceMediaTest, WithoutSupportsVideoWindowTheWindowIsAttachedButNotPlaced) {
  Setting("SupportsVideoWindow", 0);
  // The setting takes effect at the video host's start, so the host is ended and started around
  // it.
  HostVideoTerminate();
  HostVideoInit();
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 10, 20, 100, 50, 1), 0);
  EXPECT_EQ(WinceCallsOf("IVideoWindow::SetWindowPosition"), 0);
  EXPECT_EQ(WinceMediaVideoWindow().owner, WinceEntryStateGet()->mainWindow);
  // The window now really stands at 10, 20, yet the query must still answer 0: without window
  // support its place is not passed on.
  WinceMediaVideoWindowMove(10, 20, 100, 50);
  EXPECT_EQ(VideoWindowLeft(Media().current), 0);
  EXPECT_EQ(VideoWindowTop(Media().current), 0);
}

TEST_F(WinceMediaTest, MovieLifecycleEvents) {
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 100, 100, 1), 0);
  EXPECT_EQ(HostVideoIsPlaying(), 1);
  EXPECT_EQ(HostVideoPause(), 0);
  EXPECT_TRUE(ErrorsTaken().empty());
  EXPECT_EQ(HostVideoPause(), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 1001)})) << "a second pause";
  EXPECT_EQ(HostVideoIsPlaying(), 0);
  EXPECT_EQ(HostVideoGetInt(1), 2);
  EXPECT_EQ(HostVideoResume(), 0);
  PlayThrough();
  // Start, pause, resume, end. The refused second pause adds no event.
  EXPECT_EQ(world.sent, (Sent{{8, 0}, {8, 3}, {8, 4}, {8, 2}}));
  EXPECT_TRUE(ErrorsTaken().empty()) << "nothing else failed";
  EXPECT_FALSE(MediaPlayerExists());
  EXPECT_EQ(HostVideoGetInt(1), 0);
}

TEST_F(WinceMediaTest, MovieErrors) {
  // Codec 1, a movie, cannot be played from memory and gives error 7; the still tests pass codec 3
  // to the same function and succeed.
  EXPECT_EQ(HostVideoPlayBuffer("....", 4, 1, 0, 0, 10, 10, 1), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 7)}));
  EXPECT_EQ(HostVideoPlayFile("\\gone.mp4", 1, 0, 0, 10, 10, 1), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 1000)}));
  EXPECT_EQ(HostVideoResume(), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 1001)}));
  EXPECT_EQ(HostVideoGetInt(4), -1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 1)}));
  EXPECT_EQ(HostVideoSetInt(4, 0), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 1)}));
  EXPECT_EQ(HostVideoGetInt(5), 1);
  EXPECT_EQ(HostVideoGetInt(2), 0);
}

TEST_F(WinceMediaTest, VideoVolumeAndPositionAsTheirAudioTwins) {
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
  // The application sets the Video module's volume; the host applies its effective volume.
  EXPECT_EQ(n7qVideoSetInt(kMediaPropVolume, 128), 0);
  EXPECT_EQ(WinceMediaGraph().volume, -5000);
  // The movie is the current player, so the audio request changes nothing, and it is not an error
  // either.
  EXPECT_EQ(HostAudioSetInt(0, 128), 0) << "no audio player: nothing to apply";
  WinceClockAdvance(300);
  EXPECT_EQ(HostVideoGetInt(2), 300);
  EXPECT_TRUE(ErrorsTaken().empty());
  // Armed after the first volume change has passed, so the one failing call is the one made here.
  // Its error is recorded under device 8.
  WinceFailCall("IBasicAudio::put_Volume", 1, static_cast<DWORD>(E_FAIL));
  EXPECT_EQ(HostVideoSetInt(0, 128), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 6)}));
}

TEST_F(WinceMediaTest, AMovieReplacesAnAudioPlayer) {
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
  // The song's stopped event goes out before the movie's start event, so the application hears the
  // two in the order they happen.
  EXPECT_EQ(world.sent, (Sent{{3, 2}, {8, 0}}));
  EXPECT_EQ(Media().current->kind, kMediaKindVideo);
  EXPECT_EQ(WinceMediaGraph().live, 1);
  EXPECT_EQ(HostAudioGetInt(1), 0);
}

TEST_F(WinceMediaTest, VideoCodecSupportFromSettings) {
  Setting("SupportsVideo3GPP", 0);
  Setting("SupportsVideo3GPPAAC", 0);
  std::vector<int> answers;
  // The position in the list is the codec: with both settings off, 1, 4, 5, 6, 8 and 9 are
  // supported.
  for (int code = 0; code <= 11; ++code) answers.push_back(HostVideoIsCodecSupported(code));
  EXPECT_EQ(answers, (std::vector<int>{0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0}));
}

// ---- Stills -----------------------------------------------------------------------------------

const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01", 12);

TEST_F(WinceMediaTest, AStillFromMemoryIsWrittenDrawnAtTheNextPaintAndGone) {
  // The size has to be passed along because the bytes contain zeros; measured as a C string the
  // still would end after four bytes.
  ASSERT_EQ(HostVideoPlayBuffer(kJpeg.data(), static_cast<int>(kJpeg.size()), 1, 10, 20, 50, 40, 3), 0);
  EXPECT_EQ(ReadHostFile("Temp/gameImageBuffer.jpg"), kJpeg) << "the exact bytes under the temp name";
  // Start and stopped are both sent within the call, before anything is drawn, so a still never
  // reads as playing.
  EXPECT_EQ(world.sent, (Sent{{8, 0}, {8, 2}}));
  EXPECT_EQ(HostVideoIsPlaying(), 0);
  ASSERT_EQ(WinceInvalidationCount(), 1);
  WinceInvalidation inv = WinceInvalidationAt(0);
  EXPECT_EQ(inv.window, WinceEntryStateGet()->mainWindow);
  // Right and bottom are the last pixel, not one past it: 10 + 50 - 1 = 59 and 20 + 40 - 1 = 59.
  EXPECT_EQ((std::vector<LONG>{inv.rect.left, inv.rect.top, inv.rect.right, inv.rect.bottom}),
            (std::vector<LONG>{10, 20, 59, 59}));
  // The next paint draws it once, then closes and deletes it.
  HWND main = WinceEntryStateGet()->mainWindow;
  MSG m;
  // Shows that the invalidation leads to a paint message. It is taken out of the queue, and the
  // painting is then called directly.
  ASSERT_TRUE(PeekMessageW(&m, main, WM_PAINT, WM_PAINT, PM_REMOVE));
  int gdiObjects = WinceGdiObjects();
  DisplayPaint(main);
  EXPECT_EQ(VideoHostStateGet()->viewer, nullptr);
  // A second paint finds no viewer; the draw count of 1 below shows that it drew nothing.
  DisplayPaint(main);
  EXPECT_EQ(WinceGdiObjects(), gdiObjects) << "each paint's DC given back";
  ASSERT_EQ(WinceImageDrawCount(), 1) << "drawn into the paint's DC (a made-up one is refused)";
  EXPECT_EQ(WinceImageDrawAt(0).destination.right, 59);
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\gameImageBuffer.jpg"), INVALID_FILE_ATTRIBUTES) << "gone after the paint";
  EXPECT_EQ(WinceComLiveObjects(), live_at_start_);
}

TEST_F(WinceMediaTest, AStillThatCannotBeWrittenOrIsPlantedFails) {
  MakeHostFolder("Temp");
  WriteHostFile("Temp/gameImageBuffer.jpg", kJpeg + "planted");
  // With the temporary name held by a read-only file, the write fails. The request must stop
  // there: going on would decode the old file's contents as if they were the new still.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\gameImageBuffer.jpg", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(HostVideoPlayBuffer(kJpeg.data(), static_cast<int>(kJpeg.size()), 1, 0, 0, 10, 10, 3), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 6)}));
  EXPECT_EQ(WinceCallsOf("IImagingFactory::CreateImageFromFile"), 0) << "the planted file is not decoded";
  EXPECT_EQ(ReadHostFile("Temp/gameImageBuffer.jpg"), kJpeg + "planted");
  // Makes the file writable again, so the next attempt gets as far as WriteFile and fails there
  // instead.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\gameImageBuffer.jpg", FILE_ATTRIBUTE_NORMAL));
  WinceFailCall("WriteFile", 1, ERROR_DISK_FULL);
  EXPECT_EQ(HostVideoPlayBuffer(kJpeg.data(), static_cast<int>(kJpeg.size()), 1, 0, 0, 10, 10, 3), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 6)}));
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\gameImageBuffer.jpg"), INVALID_FILE_ATTRIBUTES) << "a short write is deleted";
}

TEST_F(WinceMediaTest, AStillFromAFileIsNotWrittenAndAFakeIsNotDecoded) {
  WriteHostFile("pic.jpg", kJpeg);
  WriteHostFile("fake.jpg", "not a jpeg");
  // The name ends in .jpg, but the contents do not start like a JPEG, so the request fails with
  // error 6 in spite of the extension.
  EXPECT_EQ(HostVideoPlayFile("\\fake.jpg", 1, 0, 0, 10, 10, 3), 1);
  EXPECT_EQ(ErrorsTaken(), (Errors{Err(8, 6)}));
  EXPECT_EQ(HostVideoPlayFile("\\pic.jpg", 1, 0, 0, 10, 10, 3), 0);
  // A still from a file is read where it lies, so no temporary copy may appear.
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\gameImageBuffer.jpg"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(world.sent, (Sent{{8, 0}, {8, 2}}));
}

TEST_F(WinceMediaTest, AStillIsFittedToATurnedDevice) {
  // A still from a file is fitted by the application surface's turn (its direction against the
  // device), one from memory by the device's own (the panel's orientation).
  struct Row {
    bool fromMemory;
    int direction;
    DWORD panel;
    int blitRotation, deviceRotation;
    std::vector<LONG> destination;
  } rows[] = {
      {false, 0, DMDO_0, 0, 0, {0, 10, 239, 109}},
      {false, 1, DMDO_0, 1, 0, {250, 10, 289, 109}},
      {true, 1, DMDO_0, 1, 0, {0, 10, 239, 109}},
      {true, kSurfaceDirectionNative, DMDO_270, 0, 3, {250, 10, 289, 109}},
      {true, kSurfaceDirectionNative, DMDO_180, 0, 2, {0, 10, 239, 109}},
  };
  WriteHostFile("pic.jpg", kJpeg);
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    // Turned before the surface starts, since that start reads the panel's orientation.
    WincePanelOrient(r.panel);
    SurfaceStart();
    ASSERT_EQ(n7qSurfaceSetup(PixelRGB565, 0, nullptr, r.direction), 0);
    ASSERT_EQ(SurfaceBlitRotation(), r.blitRotation);
    ASSERT_EQ(SurfaceDeviceRotation(), r.deviceRotation);
    ASSERT_EQ(SurfaceDeviceWidth(), 240) << "DirectDraw describes the panel";
    ASSERT_EQ(SurfaceDeviceHeight(), 320);
    int result = r.fromMemory ? HostVideoPlayBuffer(kJpeg.data(), static_cast<int>(kJpeg.size()), 1, 250, 10, 40, 100, 3)
                              : HostVideoPlayFile("\\pic.jpg", 1, 250, 10, 40, 100, 3);
    ASSERT_EQ(result, 0);
    // No paint has run yet, so the viewer still exists and its rectangle can be read.
    RECT d = VideoHostStateGet()->viewer->destination;
    EXPECT_EQ((std::vector<LONG>{d.left, d.top, d.right, d.bottom}), r.destination);
  }
}

TEST_F(WinceMediaTest, AStillLeavesAudioAloneAndReplacesAMovie) {
  WriteHostFile("pic.jpg", kJpeg);
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  ASSERT_EQ(HostVideoPlayFile("\\pic.jpg", 1, 0, 0, 10, 10, 3), 0);
  EXPECT_EQ(HostAudioGetInt(1), 1) << "the audio plays on";
  EXPECT_EQ(world.sent, (Sent{{8, 0}, {8, 2}})) << "the still is shown all the same";
  EXPECT_EQ(WinceInvalidationCount(), 1);
  EXPECT_NE(VideoHostStateGet()->viewer, nullptr);
  HostAudioStop();
  world.sent.clear();
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
  EXPECT_NE(VideoHostStateGet()->viewer, nullptr) << "a movie does not close the still";
  ASSERT_EQ(HostVideoPlayFile("\\pic.jpg", 1, 0, 0, 10, 10, 3), 0);
  // The movie's start, the movie's stop as the still replaces it, then the still's own start and
  // stopped events.
  EXPECT_EQ(world.sent, (Sent{{8, 0}, {8, 2}, {8, 0}, {8, 2}}));
  EXPECT_FALSE(MediaPlayerExists());
}

TEST_F(WinceMediaTest, AStillShownBeforeDoesNotStopTheNextMovie) {
  WriteHostFile("pic.jpg", kJpeg);
  ASSERT_EQ(HostVideoPlayFile("\\pic.jpg", 1, 0, 0, 10, 10, 3), 0);
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
  // Drops the events of the still and the first movie, leaving those of the replacement.
  world.sent.clear();
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
  EXPECT_EQ(world.sent, (Sent{{8, 2}, {8, 0}})) << "the old movie stops, the new one starts";
  EXPECT_EQ(HostVideoIsPlaying(), 1);
}

TEST_F(WinceMediaTest, AStillStartedFromTheStoppedCallbackWins) {
  WriteHostFile("pic.jpg", kJpeg);
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
  world.onSend = [](int device, int event) {
    // Waits for the movie's stopped event. The handler is cleared before the inner still, which
    // sends a stopped event too and would start itself over again.
    if (device != 8 || event != 2) return;
    world.onSend = nullptr;
    EXPECT_EQ(HostVideoPlayFile("\\pic.jpg", 1, 5, 5, 10, 10, 3), 0);
  };
  WriteHostFile("pic2.jpg", kJpeg);
  // Taken before the request, so made + 1 proves that exactly one viewer came out of the two
  // nested requests.
  uint32_t made = VideoHostStateGet()->viewersMade;
  // Stopping the movie runs the handler, which shows \pic.jpg in the middle of this call. The
  // outer request then gives way and still returns 0.
  ASSERT_EQ(HostVideoPlayFile("\\pic2.jpg", 1, 0, 0, 10, 10, 3), 0);
  ImageViewer* v = VideoHostStateGet()->viewer;
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v->filePath), "\\pic.jpg") << "the callback's still stays";
  EXPECT_EQ(VideoHostStateGet()->viewersMade, made + 1) << "the outer request made none";
}

TEST_F(WinceMediaTest, TerminateReleasesEverything) {
  WriteHostFile("pic.jpg", kJpeg);
  ASSERT_EQ(HostVideoPlayFile("\\clip.mp4", 1, 0, 0, 10, 10, 1), 0);
  ASSERT_EQ(HostVideoPlayFile("\\pic.jpg", 1, 0, 0, 10, 10, 3), 0);
  // The still has already replaced the movie, so what is left to release is the waiting still and
  // the song, one for each host's terminate.
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  HostVideoTerminate();
  EXPECT_EQ(VideoHostStateGet()->viewer, nullptr);
  HostAudioTerminate();
  EXPECT_EQ(WinceMediaGraph().live, 0) << "the graph goes with terminate";
  DestroyCurrentPlayer();
  EXPECT_EQ(WinceComLiveObjects(), live_at_start_);
  // The count reaches 0 only when both hosts have given up their COM start, which is why it is
  // read before they are started again.
  EXPECT_EQ(WinceComInitCount(), 0);
  HostAudioInit();  // the fixture's terminate has its start to stop
  HostVideoInit();
}

}  // namespace
