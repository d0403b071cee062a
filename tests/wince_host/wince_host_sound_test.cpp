// The sound output roles over the layer's wave device: the role and state table, a failure at
// each open step, the failed reopen, the volume save and restore, and the refill table on the
// manual device. The Sound module runs for real beside the test's own fill record, with a
// channel that generates: what the pump's catch-up mixes of it shows the catch-up and the time
// it was given (the Sound module's own tests show the rest of what it does).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/sound_control.h"
#include "sound/sound_module.h"
#include "sound_fill_spy.h"
#include "startup/module_rows.h"
#include "media/wince_sound.h"

using namespace wce;

namespace {

// Frames the Sound module's channel 0 was asked to generate, by the application thread's
// catch-up alone (the output's refill thread runs the test's fill record, not the module).
int generated = 0;

N7Q_APPCALL int Generate(SoundGenerateInfo* info, void*) {
  generated += info->frames;
  for (int i = 0; i < info->frames; ++i) info->output[i] = 0;
  return info->frames;
}

const int16_t kSamples[64] = {};

// What a catch-up of so many milliseconds mixes at 22050 Hz: at most 100 ms are owed.
constexpr int kCappedFrames = 2205;
constexpr int kFramesOf40Ms = 882;

class WinceHostSoundTest : public WinceHostTest {
 protected:
  // The Sound module started, its own open of the output failing (unlogged), so that the
  // output is the test's to open with its fill record; its channel 0 generates from then on.
  void SetUp() override {
    WinceHostTest::SetUp();
    generated = 0;
    fill_spy.Take();
    fill_spy.value = 100;
    fill_spy.period = 0;
    record_ = SpyRecord();
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    WinceCallLogKeep(false);
    WinceFailCall("waveOutOpen", 1, MMSYSERR_NODRIVER);
    ASSERT_EQ(ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModConfig | kModSound), 0);
    WinceCallLogKeep(true);
    ASSERT_NE(nullptr, SoundControlGet());
    ASSERT_EQ(0, n7qSoundChannelRegister(0, 1, reinterpret_cast<void*>(Generate), nullptr));
    ASSERT_EQ(0, n7qSoundChannelPlay(0, kSamples, 64, 0, 0));
  }
  void TearDown() override {
    HostSoundTerminate();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    WinceHostTest::TearDown();
  }
  // The pump at now: the frames the Sound module's catch-up mixed in it.
  static int Pump(int64_t now) {
    generated = 0;
    HostSoundPump(now);
    return generated;
  }
  static bool DeviceOpen() { return WinceWaveFormat(nullptr); }
  static int Logged(const char* name) { return WinceCallsOf(name); }
  SoundFillRecord record_;
};

TEST_F(WinceHostSoundTest, RolesAndStates) {
  const SoundRing* s = SoundRingGet();
  EXPECT_EQ(22050, HostSoundOutputRate());
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
  // Stereo is refused and opens nothing.
  EXPECT_EQ(0, HostSoundSetStereo(&record_, 1));
  EXPECT_EQ(0, Logged("waveOutOpen"));
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());

  Sleep(20);  // the clock starts at 0 with the reset: an open tick of 0 would say nothing
  DWORD before = GetTickCount();
  ASSERT_EQ(1, HostSoundSetStereo(&record_, 0));
  DWORD after = GetTickCount();
  EXPECT_EQ(kSoundOutputRunning, SoundOutputState());
  WAVEFORMATEX f{};
  ASSERT_TRUE(WinceWaveFormat(&f));
  EXPECT_EQ(WAVE_FORMAT_PCM, f.wFormatTag);
  EXPECT_EQ(1, f.nChannels);
  EXPECT_EQ(22050u, f.nSamplesPerSec);
  EXPECT_EQ(16, f.wBitsPerSample);
  EXPECT_EQ(2, f.nBlockAlign);
  EXPECT_EQ(44100u, f.nAvgBytesPerSec);
  // The looping ring, queued once; the open tick came from the driver's WOM_OPEN.
  ASSERT_NE(nullptr, s->header);
  EXPECT_EQ(reinterpret_cast<char*>(s->ring), s->header->lpData);
  EXPECT_EQ(131072u, s->header->dwBufferLength);
  EXPECT_EQ(0xFFFFFFFFu, s->header->dwLoops);
  EXPECT_NE(0u, s->header->dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(static_cast<DWORD>(WHDR_BEGINLOOP | WHDR_ENDLOOP),
            s->header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP));
  std::vector<LoggedCall> open = CallsNamed({"waveOutOpen", "SetThreadPriority"});
  ASSERT_EQ(2u, open.size()) << Describe(open);
  EXPECT_EQ((std::vector<uint32_t>{WAVE_MAPPER, CALLBACK_FUNCTION | WAVE_FORMAT_DIRECT}), open[0].args);
  EXPECT_EQ(static_cast<uint32_t>(THREAD_PRIORITY_TIME_CRITICAL), open[1].args[1]);
  EXPECT_EQ(THREAD_PRIORITY_TIME_CRITICAL, GetThreadPriority(s->thread));
  // Taken at WOM_OPEN, before the open's 100 ms settle.
  EXPECT_GE(s->openTick.load(), before);
  EXPECT_LE(s->openTick.load(), after - 100);

  // A second mono open keeps the first record; stereo is still refused.
  int other = 0;
  SoundFillRecord second{SpyFill, &other, nullptr};
  EXPECT_EQ(1, HostSoundSetStereo(&second, 0));
  EXPECT_EQ(&fill_spy, s->fill.context);
  EXPECT_EQ(0, HostSoundSetStereo(&second, 1));
  EXPECT_EQ(1, Logged("waveOutOpen"));

  // Running: the pump leaves the Sound module to the refill thread.
  EXPECT_EQ(0, Pump(5000));

  HostSoundClose();
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
  EXPECT_FALSE(DeviceOpen());
  EXPECT_EQ(nullptr, s->thread);
  EXPECT_EQ(nullptr, s->header);
  EXPECT_EQ(0, s->open);
  EXPECT_EQ(&fill_spy, s->fill.context);
  std::vector<LoggedCall> close = CallsNamed({"waveOutPause", "waveOutReset", "waveOutUnprepareHeader", "waveOutClose"});
  ASSERT_EQ(4u, close.size()) << Describe(close);
  EXPECT_EQ("waveOutPause", close[0].name);
  EXPECT_EQ("waveOutClose", close[3].name);
  // Stopped: the pump advances the Sound module.
  EXPECT_EQ(kCappedFrames, Pump(6000));
  EXPECT_EQ(kFramesOf40Ms, Pump(6040)) << "the time since the last catch-up, by the pump's clock";

  EXPECT_EQ(1, HostSoundReopen());
  EXPECT_EQ(kSoundOutputRunning, SoundOutputState());
  EXPECT_TRUE(DeviceOpen());
  EXPECT_EQ(2, Logged("waveOutOpen"));
  // Running already: nothing more opens.
  EXPECT_EQ(1, HostSoundReopen());
  EXPECT_EQ(2, Logged("waveOutOpen"));

  HostSoundTerminate();
  EXPECT_FALSE(DeviceOpen());
  EXPECT_EQ(nullptr, s->thread);
  EXPECT_EQ(nullptr, s->ring);
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
}

TEST_F(WinceHostSoundTest, AFailureAtEachOpenStepLeavesNoDeviceAndNoThread) {
  const SoundRing* s = SoundRingGet();
  struct Row {
    const char* call;
    DWORD error;
    int closes;  // device closes after the failure
  };
  const Row rows[] = {
      {"waveOutOpen", MMSYSERR_NODRIVER, 0},
      {"waveOutPrepareHeader", MMSYSERR_NOMEM, 1},
      {"waveOutWrite", MMSYSERR_ERROR, 1},
  };
  for (const Row& r : rows) {
    int closes = Logged("waveOutClose");
    WinceFailCall(r.call, 1, r.error);
    EXPECT_EQ(0, HostSoundSetStereo(&record_, 0)) << r.call;
    EXPECT_EQ(kSoundOutputStopped, SoundOutputState()) << r.call;
    EXPECT_EQ(nullptr, s->thread) << r.call;
    EXPECT_EQ(nullptr, s->device) << r.call;
    EXPECT_EQ(nullptr, s->ring) << r.call;
    EXPECT_EQ(nullptr, s->header) << r.call;
    EXPECT_EQ(0, s->open) << r.call;
    EXPECT_FALSE(DeviceOpen()) << r.call;
    EXPECT_EQ(r.closes, Logged("waveOutClose") - closes) << r.call;
  }
  EXPECT_EQ(0, Logged("CreateThread"));
  // The fill record was kept: the pump advances the Sound module instead.
  EXPECT_EQ(kCappedFrames, Pump(700));
  // A refill thread that cannot be made leaves the output stopped too.
  WinceFailCall("CreateThread", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(1, HostSoundSetStereo(&record_, 0));
  EXPECT_TRUE(DeviceOpen());
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
  EXPECT_EQ(kFramesOf40Ms, Pump(740));
}

TEST_F(WinceHostSoundTest, AFailedReopenStaysStoppedAndTheModuleStopLeavesNoThread) {
  const SoundRing* s = SoundRingGet();
  ASSERT_EQ(1, HostSoundSetStereo(&record_, 0));
  HostSoundClose();
  WinceFailCall("waveOutOpen", 1, MMSYSERR_ALLOCATED);
  EXPECT_EQ(0, HostSoundReopen());
  EXPECT_EQ(kSoundOutputStopped, SoundOutputState());
  EXPECT_EQ(nullptr, s->thread);
  EXPECT_EQ(1, Logged("CreateThread"));
  // The pump keeps the Sound module moving (its catch-up mixes what 250 ms owe, at most 100).
  EXPECT_EQ(kCappedFrames, Pump(10000));
  EXPECT_EQ(kCappedFrames, Pump(10250));
  EXPECT_EQ(kFramesOf40Ms, Pump(10290));
  HostSoundTerminate();
  EXPECT_EQ(nullptr, s->thread);
  EXPECT_FALSE(DeviceOpen());
  // The tear-down's reset aborts when a thread of the layer still runs.
}

TEST_F(WinceHostSoundTest, WithoutAFillFunctionThePumpDoesNothing) {
  WinceFailCall("waveOutOpen", 1, MMSYSERR_NODRIVER);
  EXPECT_EQ(0, HostSoundSetStereo(nullptr, 0));
  EXPECT_EQ(nullptr, SoundRingGet()->fill.function);
  EXPECT_EQ(0, Pump(1000));
}

TEST_F(WinceHostSoundTest, TheVolumeIsSavedAndPutBackOnlyWithADeviceOpen) {
  const SoundRing* s = SoundRingGet();
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutSetVolume(nullptr, 0x40004000u));
  // Closed: nothing is read, the saved word is 0, and nothing is written back.
  SoundOutputGetVolume();
  EXPECT_EQ(0u, s->savedVolume);
  SoundOutputSetVolume();
  EXPECT_EQ(0x40004000u, WinceWaveVolume());
  EXPECT_EQ(0, Logged("waveOutGetVolume"));
  EXPECT_EQ(1, Logged("waveOutSetVolume"));

  ASSERT_EQ(1, HostSoundSetStereo(&record_, 0));
  SoundOutputGetVolume();
  EXPECT_EQ(0x40004000u, s->savedVolume);
  // A player changes the volume; destroying it puts the saved one back.
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutSetVolume(nullptr, 0x10001000u));
  SoundOutputSetVolume();
  EXPECT_EQ(0x40004000u, WinceWaveVolume());
  std::vector<LoggedCall> set = CallsNamed({"waveOutSetVolume"});
  ASSERT_EQ(3u, set.size());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->device), set[2].args[0]);
}

// Refills on the manual device: the test moves the play position and watches what the fill
// function is asked for. Each row's pieces are those of the first refill that saw the row's
// position (the thread refills every 30 ms; with the position standing still it asks nothing).
TEST_F(WinceHostSoundTest, RefillsKeepTheLeadAheadOfThePlayPosition) {
  WinceWaveManual(true);
  ASSERT_EQ(1, HostSoundSetStereo(&record_, 0));
  EXPECT_EQ(kSoundLeadWithPosition, SoundRingGet()->lead);
  ASSERT_TRUE(WaitUntil("the first fill", [] { return fill_spy.Count() >= 1; }));
  // Position 0: 256 + 2000 samples from index 0.
  int positions = Logged("waveOutGetPosition");
  ASSERT_TRUE(WaitUntil("two position reads", [&] { return Logged("waveOutGetPosition") >= positions + 2; }));
  EXPECT_EQ((std::vector<FillPiece>{{0, 2256}}), fill_spy.Take());

  struct Row {
    const char* what;
    uint32_t position;
    std::vector<FillPiece> pieces;
    uint32_t written;
  };
  const Row rows[] = {
      {"up to index 65000", 62744, {{2256, 62744}}, 65000},
      {"across the ring's end", 63744, {{65000, 536}, {0, 464}}, 66000},
      {"exactly one ring", 129280, {{464, 65072}, {0, 464}}, 131536},
      {"one ring and one: resynchronised", 194817, {}, 197073},
      {"behind: resynchronised", 1000, {}, 3256},
      {"on from the resynchronised count", 2000, {{3256, 1000}}, 4256},
  };
  for (const Row& r : rows) {
    WinceWaveSetPosition(r.position);
    positions = Logged("waveOutGetPosition");
    ASSERT_TRUE(WaitUntil("two position reads", [&] { return Logged("waveOutGetPosition") >= positions + 2; })) << r.what;
    EXPECT_EQ(r.pieces, fill_spy.Take()) << r.what;
    EXPECT_EQ(r.written, SoundRingGet()->written) << r.what;
  }
  // What the fill wrote is what the device plays.
  WinceWaveAdvance(10);
  std::vector<int16_t> played(10);
  ASSERT_EQ(20u, WinceWaveCaptured(played.data(), 20));
  for (int16_t v : played) EXPECT_EQ(100, v);
}

}  // namespace
