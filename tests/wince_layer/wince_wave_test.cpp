// The wave output device: format checks, the driver thread's callbacks, playing by the
// layer's held clock into the capture, position, pause, reset, close, volume, manual playing,
// marking, injected failures, and thread priorities.

#include <gtest/gtest.h>
#include <stdio.h>

#include <mutex>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Plays small buffers through the wave output calls and checks what the device reports, what it
// captured and which callbacks it sent. Open starts a stream with Record as its callback, and
// Queue fills ring_ and hands it over through header_. Time then moves only as a test asks, by the
// held clock or by manual advances, and Samples, Captured and SeenNow read the outcome. Callbacks
// arrive on another thread, so the list they fill is shared under seen_lock. ring_ and header_
// must stay in place until the device gives the buffer back.
struct Seen {
  UINT message;
  DWORD param1;
  DWORD instance;
  DWORD thread;
};
std::mutex seen_lock;
std::vector<Seen> seen;

// Asks for the thread id on the calling thread, so that a test can tell who delivered the message.
// It touches nothing of the fixture, only the locked list.
void Record(HWAVEOUT, UINT message, DWORD instance, DWORD param1, DWORD) {
  DWORD thread = GetCurrentThreadId();
  std::lock_guard<std::mutex> hold(seen_lock);
  seen.push_back(Seen{message, param1, instance, thread});
}

// Returns a copy, so a test can walk it without holding the lock against a further callback.
std::vector<Seen> SeenNow() {
  std::lock_guard<std::mutex> hold(seen_lock);
  return seen;
}

// The sizes must agree with each other: one channel of 16 bits makes a 2-byte block, and 22050
// blocks a second make 44100 bytes.
WAVEFORMATEX Mono22k() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0}; }

class WinceWaveTest : public WinceTest {
 protected:
  // The list is global and outlives a fixture, so the messages of the test before are dropped
  // here.
  void SetUp() override {
    WinceTest::SetUp();
    std::lock_guard<std::mutex> hold(seen_lock);
    seen.clear();
  }
  // The reset has to come first: while a buffer is queued, both unpreparing and closing answer
  // WAVERR_STILLPLAYING. A test that closes the device itself sets device_ to null to skip these
  // steps.
  void TearDown() override {
    if (device_ != nullptr) {
      waveOutReset(device_);
      waveOutUnprepareHeader(device_, &header_, sizeof header_);
      waveOutClose(device_);
    }
    WinceTest::TearDown();
  }
  // Opens mono 22050 Hz with the recording callback.
  void Open(DWORD instance = 0x55) {
    WAVEFORMATEX f = Mono22k();
    ASSERT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(&device_, WAVE_MAPPER, &f, static_cast<DWORD>(reinterpret_cast<uintptr_t>(Record)),
                          instance, CALLBACK_FUNCTION | WAVE_FORMAT_DIRECT));
  }
  // Queues samples as one buffer, looping forever or played once.
  void Queue(size_t samples, bool loop) {
    ring_.resize(samples);
    // Sample i holds i + 1, so a captured value tells which place of the ring was played.
    for (size_t i = 0; i < samples; ++i) ring_[i] = static_cast<int16_t>(i + 1);
    header_ = WAVEHDR{};
    header_.lpData = reinterpret_cast<char*>(ring_.data());
    header_.dwBufferLength = static_cast<DWORD>(samples * 2);
    if (loop) {
      header_.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
      header_.dwLoops = 0xFFFFFFFFu;
    }
    // Preparing must come before writing; a header that is not prepared is refused with
    // WAVERR_UNPREPARED.
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device_, &header_, sizeof header_));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device_, &header_, sizeof header_));
  }
  DWORD Samples() {
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutGetPosition(device_, &t, sizeof t));
    // The device may answer in another unit than the one asked for and then changes wType, so the
    // type is checked before the union is read.
    EXPECT_EQ(static_cast<UINT>(TIME_SAMPLES), t.wType);
    return t.u.sample;
  }
  std::vector<int16_t> Captured() {
    // A null destination asks for the size alone. It is in bytes, hence the halving for 16-bit
    // samples and the doubling in the second call.
    size_t n = WinceWaveCaptured(nullptr, 0);
    std::vector<int16_t> out(n / 2);
    WinceWaveCaptured(out.data(), out.size() * 2);
    return out;
  }
  HWAVEOUT device_ = nullptr;
  WAVEHDR header_{};
  std::vector<int16_t> ring_;
};

TEST_F(WinceWaveTest, FormatsAndOpenArgumentsAreChecked) {
  struct Row {
    const char* what;
    WAVEFORMATEX format;
    UINT device;
    DWORD flags;
    MMRESULT expected;
  };
  const DWORD query = WAVE_FORMAT_QUERY;
  // The refused formats keep their other numbers consistent, so that one fault decides. The block
  // alignment row has 4 instead of 2 but the matching rate 4 * 22050 = 88200; the byte rate row
  // has a right block of 2 and only half of the 44100 bytes.
  const Row rows[] = {
      {"mono 16-bit 22050", Mono22k(), WAVE_MAPPER, query, MMSYSERR_NOERROR},
      {"stereo 8-bit 11025", {WAVE_FORMAT_PCM, 2, 11025, 22050, 2, 8, 0}, 0, query, MMSYSERR_NOERROR},
      {"not PCM", {2, 1, 22050, 44100, 2, 16, 0}, WAVE_MAPPER, query, WAVERR_BADFORMAT},
      {"three channels", {WAVE_FORMAT_PCM, 3, 22050, 132300, 6, 16, 0}, WAVE_MAPPER, query, WAVERR_BADFORMAT},
      {"12 bits", {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 12, 0}, WAVE_MAPPER, query, WAVERR_BADFORMAT},
      {"block alignment", {WAVE_FORMAT_PCM, 1, 22050, 88200, 4, 16, 0}, WAVE_MAPPER, query, WAVERR_BADFORMAT},
      {"byte rate", {WAVE_FORMAT_PCM, 1, 22050, 22050, 2, 16, 0}, WAVE_MAPPER, query, WAVERR_BADFORMAT},
      {"rate too low", {WAVE_FORMAT_PCM, 1, 4000, 8000, 2, 16, 0}, WAVE_MAPPER, query, WAVERR_BADFORMAT},
      {"no such device", Mono22k(), 1, query, MMSYSERR_BADDEVICEID},
      {"window callback", Mono22k(), WAVE_MAPPER, query | CALLBACK_WINDOW, MMSYSERR_NOTSUPPORTED},
      {"unknown flag", Mono22k(), WAVE_MAPPER, query | 0x100, MMSYSERR_INVALFLAG},
  };
  for (const Row& r : rows) {
    // A query needs no place for a handle, so null is passed.
    EXPECT_EQ(r.expected, waveOutOpen(nullptr, r.device, &r.format, 0, 0, r.flags)) << r.what;
  }
  EXPECT_EQ(MMSYSERR_INVALPARAM, waveOutOpen(&device_, WAVE_MAPPER, nullptr, 0, 0, 0));
  // A query opens nothing.
  EXPECT_FALSE(WinceWaveFormat(nullptr));
  EXPECT_EQ(1u, waveOutGetNumDevs());

  Open();
  WAVEFORMATEX f{};
  ASSERT_TRUE(WinceWaveFormat(&f));
  EXPECT_EQ(1, f.nChannels);
  EXPECT_EQ(22050u, f.nSamplesPerSec);
  EXPECT_EQ(16, f.wBitsPerSample);
  // One stream at a time.
  HWAVEOUT second = nullptr;
  WAVEFORMATEX mono = Mono22k();
  // The format is one the device takes, so the refusal comes from the stream already open.
  EXPECT_EQ(MMSYSERR_ALLOCATED, waveOutOpen(&second, WAVE_MAPPER, &mono, 0, 0, CALLBACK_NULL));
}

TEST_F(WinceWaveTest, CallbacksComeFromTheDriverThreadOpenFirstCloseLast) {
  Open(0x1234);
  // WOM_OPEN has been delivered when the open returns.
  std::vector<Seen> s = SeenNow();
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(static_cast<UINT>(WOM_OPEN), s[0].message);
  EXPECT_EQ(0x1234u, s[0].instance);
  EXPECT_NE(GetCurrentThreadId(), s[0].thread);

  // Held before anything is queued, so no real time can play part of the buffer.
  WinceClockHold();
  Queue(100, false);
  WinceClockAdvance(10);  // 220 frames due: the 100 play, the buffer comes back
  ASSERT_EQ(100u, Samples());
  // Closes without a reset, which works because the only buffer has already come back.
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutClose(device_));
  device_ = nullptr;
  s = SeenNow();
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ(static_cast<UINT>(WOM_DONE), s[1].message);
  // The message carries the header's address as a DWORD, so the expected pointer is narrowed the
  // same way.
  EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<uintptr_t>(&header_)), s[1].param1);
  EXPECT_EQ(static_cast<UINT>(WOM_CLOSE), s[2].message);
  for (const Seen& x : s) EXPECT_EQ(s[0].thread, x.thread);
  // Coming back sets WHDR_DONE and clears WHDR_INQUEUE, but the header stays prepared until it is
  // unprepared.
  EXPECT_EQ(static_cast<DWORD>(WHDR_DONE | WHDR_PREPARED), header_.dwFlags);
  // A starved device stands still.
  EXPECT_EQ(100u, WinceWavePlayedFrames());
}

TEST_F(WinceWaveTest, ALoopingBufferPlaysAtTheFormatRateOfTheHeldClock) {
  WinceClockHold();
  Open();
  Queue(1000, true);
  EXPECT_EQ(0u, Samples());
  WinceClockAdvance(1000);
  EXPECT_EQ(22050u, Samples());
  WinceClockAdvance(3);  // 66.15 frames: the fraction is kept for later
  EXPECT_EQ(22116u, Samples());
  WinceClockAdvance(997);
  // 997 ms are 21983.85 frames. With the 0.15 kept from the step before they reach 44100 exactly;
  // dropping it would end at 44099.
  EXPECT_EQ(44100u, Samples());
  std::vector<int16_t> c = Captured();
  ASSERT_EQ(44100u, c.size());
  for (size_t i = 0; i < c.size(); ++i) ASSERT_EQ(ring_[i % 1000], c[i]) << i;
  // The other time types.
  MMTIME t{};
  t.wType = TIME_MS;
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutGetPosition(device_, &t, sizeof t));
  EXPECT_EQ(2000u, t.u.ms);
  // SMPTE time is not offered. The call still succeeds, but answers in bytes and says so in wType:
  // 44100 frames of 2 bytes are 88200.
  t.wType = TIME_SMPTE;
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutGetPosition(device_, &t, sizeof t));
  EXPECT_EQ(static_cast<UINT>(TIME_BYTES), t.wType);
  EXPECT_EQ(88200u, t.u.cb);
  // A size of 8 is too small for the MMTIME record and is refused.
  EXPECT_EQ(MMSYSERR_INVALPARAM, waveOutGetPosition(device_, &t, 8));
  EXPECT_EQ(static_cast<DWORD>(WHDR_PREPARED | WHDR_INQUEUE | WHDR_BEGINLOOP | WHDR_ENDLOOP),
            header_.dwFlags);
}

TEST_F(WinceWaveTest, PauseHoldsThePositionAndResetHandsTheBufferBack) {
  WinceClockHold();
  Open();
  Queue(4000, true);
  WinceClockAdvance(100);
  EXPECT_EQ(2205u, Samples());
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutPause(device_));
  EXPECT_TRUE(WinceWavePaused());
  // These 500 ms would be 11025 frames. They are not made up after the restart: the next 100 ms
  // add just 2205.
  WinceClockAdvance(500);
  EXPECT_EQ(2205u, Samples());
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutRestart(device_));
  WinceClockAdvance(100);
  EXPECT_EQ(4410u, Samples());
  // Queued buffers keep the device from closing and the header from unpreparing.
  EXPECT_EQ(WAVERR_STILLPLAYING, waveOutUnprepareHeader(device_, &header_, sizeof header_));
  EXPECT_EQ(WAVERR_STILLPLAYING, waveOutClose(device_));
  EXPECT_EQ(WAVERR_STILLPLAYING, waveOutWrite(device_, &header_, sizeof header_));
  // Reset does three things at once: the position returns to 0, the buffer leaves the queue and it
  // is marked done. Nothing is queued afterwards, so the next 100 ms leave the position at 0.
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutReset(device_));
  EXPECT_EQ(0u, Samples());
  EXPECT_EQ(0u, header_.dwFlags & WHDR_INQUEUE);
  EXPECT_NE(0u, header_.dwFlags & WHDR_DONE);
  WinceClockAdvance(100);
  EXPECT_EQ(0u, Samples());
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device_, &header_, sizeof header_));
  EXPECT_EQ(WAVERR_UNPREPARED, waveOutWrite(device_, &header_, sizeof header_));
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutClose(device_));
  // Keeps the old value to show that later calls refuse it, while the null in device_ stops
  // TearDown from using it.
  HWAVEOUT gone = device_;
  device_ = nullptr;
  // The closed handle is no longer known.
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutGetPosition(gone, &t, sizeof t));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutPause(gone));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutClose(gone));
  std::vector<Seen> s = SeenNow();
  // Just open, done and close: the refused calls, the pause and the restart sent no message.
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ(static_cast<UINT>(WOM_DONE), s[1].message);
  EXPECT_EQ(static_cast<UINT>(WOM_CLOSE), s[2].message);
}

TEST_F(WinceWaveTest, ManualPlayingAndASetPosition) {
  WinceWaveManual(true);
  Open();
  Queue(1000, true);
  WinceClockHold();
  // With manual playing on, a full second of the clock moves nothing; only WinceWaveAdvance does.
  WinceClockAdvance(1000);
  EXPECT_EQ(0u, Samples());
  WinceWaveAdvance(300);
  EXPECT_EQ(300u, Samples());
  WinceWaveSetPosition(65000);  // the play point: 65000 mod 1000 = 0
  EXPECT_EQ(65000u, Samples());
  // The play point in the ring is 65250 mod 1000 = 250, so the two frames after it come from
  // ring_[250] and ring_[251].
  WinceWaveSetPosition(65250);
  WinceWaveAdvance(2);
  EXPECT_EQ(65252u, Samples());
  std::vector<int16_t> c = Captured();
  // 300 + 2 frames: setting the position jumps without adding anything to the capture.
  ASSERT_EQ(302u, c.size());
  EXPECT_EQ(ring_[299], c[299]);
  EXPECT_EQ(ring_[250], c[300]);
  EXPECT_EQ(ring_[251], c[301]);
}

TEST_F(WinceWaveTest, MarkingCountsPlayedSamplesNobodyRewrote) {
  WinceWaveManual(true);
  // Must be on before Queue, because the write is what fills the buffer with marks over the values
  // Queue stored.
  WinceWaveMarkPlayed(true);
  Open();
  Queue(100, true);
  // Queued marked: the first 10 were never written.
  for (int i = 10; i < 100; ++i) ring_[i] = 7;
  WinceWaveAdvance(50);
  WinceWaveUnderruns u = WinceWaveUnderrunsSeen();
  EXPECT_EQ(10u, u.count);
  EXPECT_EQ(0u, u.first_frame);
  EXPECT_EQ(9u, u.last_frame);
  // Played samples are marked again, the rest not.
  EXPECT_EQ(kWinceWaveMark, ring_[0]);
  EXPECT_EQ(kWinceWaveMark, ring_[49]);
  EXPECT_EQ(7, ring_[50]);
  // 50..99 and the rewritten 0..19 play clean.
  for (int i = 0; i < 20; ++i) ring_[i] = 1;
  // Plays frames 50 to 119, which are ring places 50..99 and then 0..19. All of them were
  // rewritten, so the count stays at 10.
  WinceWaveAdvance(70);
  EXPECT_EQ(10u, WinceWaveUnderrunsSeen().count);
  // 20..49 still hold the marks of the first pass.
  WinceWaveAdvance(30);
  // The 30 marked samples join the first 10. Frames are numbered from the start of playing and not
  // by ring place: place 49 in the second round is frame 149.
  u = WinceWaveUnderrunsSeen();
  EXPECT_EQ(40u, u.count);
  EXPECT_EQ(0u, u.first_frame);
  EXPECT_EQ(149u, u.last_frame);
}

TEST_F(WinceWaveTest, InjectedFailuresAnswerTheirCodeAndOpenNothing) {
  WAVEFORMATEX f = Mono22k();
  // The 1 makes the next call of that name fail with the given code. The one after it works again,
  // as the second waveOutPrepareHeader below shows.
  WinceFailCall("waveOutOpen", 1, MMSYSERR_NODRIVER);
  EXPECT_EQ(MMSYSERR_NODRIVER, waveOutOpen(&device_, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL));
  EXPECT_FALSE(WinceWaveFormat(nullptr));
  device_ = nullptr;
  Open();
  // Set up by hand instead of by Queue, which asserts that preparing and writing succeed.
  ring_.assign(10, 0);
  header_ = WAVEHDR{};
  header_.lpData = reinterpret_cast<char*>(ring_.data());
  header_.dwBufferLength = 20;
  WinceFailCall("waveOutPrepareHeader", 1, MMSYSERR_NOMEM);
  EXPECT_EQ(MMSYSERR_NOMEM, waveOutPrepareHeader(device_, &header_, sizeof header_));
  EXPECT_EQ(0u, header_.dwFlags);
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device_, &header_, sizeof header_));
  WinceFailCall("waveOutWrite", 1, MMSYSERR_ERROR);
  EXPECT_EQ(MMSYSERR_ERROR, waveOutWrite(device_, &header_, sizeof header_));
  EXPECT_EQ(0u, header_.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(MMSYSERR_INVALPARAM, waveOutPrepareHeader(device_, &header_, 16));
}

TEST_F(WinceWaveTest, VolumeBelongsToTheDeviceAndOutlivesAHandle) {
  DWORD v = 0;
  // A null handle reads the volume of the device itself, which starts at full in both channels.
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutGetVolume(nullptr, &v));
  EXPECT_EQ(0xFFFFFFFFu, v);
  Open();
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutSetVolume(device_, 0x80004000u));
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutGetVolume(device_, &v));
  EXPECT_EQ(0x80004000u, v);
  // The old handle is refused after the close, yet the volume set through it stays until
  // WinceReset puts back the full one.
  HWAVEOUT old = device_;
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutClose(device_));
  device_ = nullptr;
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutSetVolume(old, 1));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutGetVolume(old, &v));
  EXPECT_EQ(0x80004000u, WinceWaveVolume());
  WinceReset();
  EXPECT_EQ(0xFFFFFFFFu, WinceWaveVolume());
}

TEST_F(WinceWaveTest, TheCaptureWritesAsARiffWave) {
  WinceWaveManual(true);
  Open();
  Queue(8, true);
  WinceWaveAdvance(12);
  std::string path = Host("capture.wav");
  ASSERT_TRUE(WinceWaveWriteCapture(path.c_str()));
  std::string bytes = ReadHostFile("capture.wav");
  // A 44-byte header, then 12 played frames of 2 bytes. The capture holds what was played, so it
  // is longer than the 8-sample ring.
  ASSERT_EQ(44u + 24u, bytes.size());
  EXPECT_EQ("RIFF", bytes.substr(0, 4));
  EXPECT_EQ("WAVEfmt ", bytes.substr(8, 8));
  EXPECT_EQ("data", bytes.substr(36, 4));
  EXPECT_EQ(24, static_cast<uint8_t>(bytes[40]));
  // The rate is stored low byte first; two bytes are enough for 22050.
  EXPECT_EQ(22050, static_cast<uint8_t>(bytes[24]) | static_cast<uint8_t>(bytes[25]) << 8);
  // The 10th played sample is the loop's 2nd: value 2.
  EXPECT_EQ(2, static_cast<uint8_t>(bytes[44 + 9 * 2]));
}

TEST_F(WinceWaveTest, ThreadPrioritiesAreKeptPerThread) {
  // Created suspended, so the thread cannot end before its priority has been set and read.
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(t));
  ASSERT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(THREAD_PRIORITY_TIME_CRITICAL, GetThreadPriority(t));
  // A value out of range is refused and leaves the earlier priority in place.
  EXPECT_FALSE(SetThreadPriority(t, 8));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(THREAD_PRIORITY_TIME_CRITICAL, GetThreadPriority(t));
  ResumeThread(t);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
  CloseHandle(t);
  // The handle is closed by now, so the error names the handle and not the priority.
  EXPECT_FALSE(SetThreadPriority(t, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(THREAD_PRIORITY_ERROR_RETURN, GetThreadPriority(t));
}

}  // namespace
