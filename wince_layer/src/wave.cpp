// The wave output device. Playing is a function of the layer's clock: whenever the device is
// looked at (a call, or its driver thread's 10 ms tick), it plays the frames the clock has
// moved on since, from the queued buffers into the capture. Callbacks (WOM_OPEN, WOM_DONE,
// WOM_CLOSE) run on the driver thread with the layer lock released.

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <deque>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

constexpr uint64_t kDriverTickUs = 10000;
// 3969000 bytes, which is 90 seconds of 16-bit mono at 22050 Hz; stereo at 44100 Hz fills it in
// 22.5 seconds.
constexpr size_t kCaptureLimitBytes = 90u * 22050u * 2u;
constexpr DWORD kFullVolume = 0xFFFFFFFFu;
constexpr uintptr_t kHandleBase = 0x57A00000u;

// The header and its sample memory stay the caller's and are used in place, so both must live
// until the buffer is marked done.
struct Queued {
  WAVEHDR* header;
  DWORD offset;      // bytes of this pass already played
  DWORD loops_left;  // passes still to play after this one, for a looping buffer
};

struct Message {
  UINT message;
  DWORD param1;
};

// The state of one open, replaced as a whole by a fresh Device on close. It is shared by the
// callers and the driver thread, with the layer lock held.
struct Device {
  bool open = false;
  HWAVEOUT handle = nullptr;
  WAVEFORMATEX format{};
  WAVEOUTPROC callback = nullptr;
  DWORD instance = 0;
  bool paused = false;
  std::deque<Queued> queue;
  uint32_t position = 0;     // frames since the open or the last reset
  uint64_t credited_us = 0;  // playing time the clock has given since the open or reset
  uint64_t clock_frames = 0; // frames that time amounts to
  uint64_t last_look_us = 0;
  // The driver thread.
  pthread_t driver{};
  bool driver_started = false;
  bool stop = false;
  bool open_delivered = false;
  bool closed_delivered = false;
  // Filled wherever a buffer ends and emptied by the driver thread alone, so callbacks come in the
  // order the buffers finished.
  std::deque<Message> pending;
};

// What lies outside device outlasts a close and a new open: the capture, the volume, the modes and
// the totals go on until WaveReset.
struct WaveState {
  Device device;
  uint32_t serial = 0;
  bool manual = false;
  bool marking = false;
  WinceWaveUnderruns underruns{};
  uint64_t played_frames = 0;
  std::vector<uint8_t> capture;
  WAVEFORMATEX capture_format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  DWORD volume = kFullVolume;
};
WaveState wave;

MMRESULT InjectedFailure() { return static_cast<MMRESULT>(GetLastError()); }

// Each open gets another handle, so one left from an earlier open fails here even while the device
// is open again. Needs the lock.
bool IsOpenHandle(HWAVEOUT handle) {
  return wave.device.open && handle != nullptr && handle == wave.device.handle;
}

bool FormatValid(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < 8000 || f.nSamplesPerSec > 48000) return false;
  // The two derived fields must agree with the others: 16-bit stereo at 22050 Hz needs a block of
  // 4 bytes and 88200 bytes a second.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// Both flags must be on the same header. A loop spread over several buffers is not repeated; each
// of them plays once.
bool Loops(const WAVEHDR* h) {
  return (h->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
}

void Capture(const uint8_t* bytes, size_t count) {
  // Can't wrap below zero, since the insert never takes more than the room left. Once the capture
  // is full, playing goes on and further bytes are dropped from it.
  size_t room = kCaptureLimitBytes - wave.capture.size();
  wave.capture.insert(wave.capture.end(), bytes, bytes + (count < room ? count : room));
}

// Marking: a played sample that still holds the mark was never rewritten since.
void MarkPlayed(uint8_t* bytes, DWORD count, uint64_t first_frame) {
  if (!wave.marking || wave.device.format.wBitsPerSample != 16) return;
  int16_t* samples = reinterpret_cast<int16_t*>(bytes);
  for (DWORD i = 0; i < count / 2; ++i) {
    if (samples[i] == kWinceWaveMark) {
      // i counts samples, not frames: in 16-bit stereo sample 5 starts at byte 10, and 10 / 4 puts
      // it in frame 2 of this stretch.
      uint64_t frame = first_frame + i * 2 / wave.device.format.nBlockAlign;
      if (wave.underruns.count++ == 0) wave.underruns.first_frame = frame;
      wave.underruns.last_frame = frame;
    }
    // Marked again after playing, so a looping buffer must be refilled before its next pass or it
    // counts as an underrun.
    samples[i] = kWinceWaveMark;
  }
}

// Plays up to frames frames from the queue; a starved device plays nothing.
void PlayFrames(uint64_t frames) {
  Device& d = wave.device;
  DWORD align = d.format.nBlockAlign;
  while (frames > 0 && !d.queue.empty()) {
    Queued& q = d.queue.front();
    // A trailing partial frame is never played: 10 bytes with a block of 4 count as 8.
    DWORD length = q.header->dwBufferLength / align * align;
    DWORD left = length > q.offset ? (length - q.offset) / align : 0;
    DWORD n = frames < left ? static_cast<DWORD>(frames) : left;
    if (n > 0) {
      uint8_t* bytes = reinterpret_cast<uint8_t*>(q.header->lpData) + q.offset;
      // The capture must come before the marking, which overwrites these same samples.
      Capture(bytes, n * align);
      MarkPlayed(bytes, n * align, wave.played_frames);
      q.offset += n * align;
      d.position += n;
      wave.played_frames += n;
      frames -= n;
    }
    // Part of the buffer is left only when the frames have run out, so this ends the loop.
    if (q.offset < length) continue;
    // The length test lets an empty looping buffer finish at once instead of counting through its
    // passes.
    if (Loops(q.header) && q.loops_left > 0 && length > 0) {
      --q.loops_left;
      q.offset = 0;
      continue;
    }
    WAVEHDR* done = q.header;
    // The flags change here, under the lock, while WOM_DONE waits for the driver thread; a program
    // that polls the flags may see the end before its callback runs.
    done->dwFlags = (done->dwFlags | WHDR_DONE) & ~DWORD{WHDR_INQUEUE};
    d.queue.pop_front();
    d.pending.push_back(Message{WOM_DONE, Arg(done)});
    LayerChanged();
  }
}

// Brings the device up to the clock's now. Lock held.
void Look() {
  Device& d = wave.device;
  if (!d.open) return;
  uint64_t now = ClockNowUs();
  uint64_t gone = now - d.last_look_us;
  // Moved on even when paused or manual, so that time is dropped and not played in one burst
  // afterwards.
  d.last_look_us = now;
  if (d.paused || wave.manual) return;
  d.credited_us += gone;
  // Worked out from the whole credited time, so fractions aren't lost between looks. At 22050 Hz a
  // 10 ms tick is 220.5 frames: the first gives 220, the second 441 - 220 = 221.
  uint64_t due = d.credited_us * d.format.nSamplesPerSec / 1000000u;
  uint64_t frames = due - d.clock_frames;
  d.clock_frames = due;
  // Frames due while the queue is empty are gone: clock_frames has already counted them, so a
  // later buffer does not catch up.
  PlayFrames(frames);
}

// Entered and left with the lock held. The fields are copied first because the lock is released
// around the callback, which lets the callback call back into this device.
void Deliver(const Message& m) {
  Device& d = wave.device;
  if (d.callback == nullptr) return;
  WAVEOUTPROC callback = d.callback;
  HWAVEOUT handle = d.handle;
  DWORD instance = d.instance;
  LayerUnlock();
  callback(handle, m.message, instance, m.param1, 0);
  LayerLock();
}

void* DriverMain(void*) {
  LayerLock();
  Device& d = wave.device;
  // Put in front so that WOM_OPEN precedes any other message.
  d.pending.push_front(Message{WOM_OPEN, 0});
  while (true) {
    while (!d.pending.empty()) {
      Message m = d.pending.front();
      d.pending.pop_front();
      Deliver(m);
      if (m.message == WOM_OPEN) d.open_delivered = true;
      LayerChanged();
    }
    // Tested only once pending is empty, so the waiting WOM_DONE messages reach the program before
    // WOM_CLOSE.
    if (d.stop) break;
    Look();
    // Buffers that Look has just finished are reported now, not a tick later.
    if (!d.pending.empty()) continue;
    LayerWait(ClockNowUs() + kDriverTickUs);
  }
  Deliver(Message{WOM_CLOSE, 0});
  d.closed_delivered = true;
  LayerChanged();
  LayerUnlock();
  return nullptr;
}

// Ends the open device: its driver thread delivers what waits and WOM_CLOSE, then ends.
// Lock held on entry and on return.
void CloseDevice() {
  Device& d = wave.device;
  // Cleared first: from here on the handle is refused and Look plays nothing, even while the last
  // callbacks run with the lock released. The driver thread itself must not get here, as it would
  // wait for its own end.
  d.open = false;
  if (d.driver_started) {
    d.stop = true;
    LayerChanged();
    while (!d.closed_delivered) LayerWait(kForever);
    pthread_t driver = d.driver;
    LayerUnlock();
    pthread_join(driver, nullptr);
    LayerLock();
  }
  // Only after the join, because DriverMain and Deliver work on this same object up to the end.
  d = Device{};
}

}  // namespace

UINT waveOutGetNumDevs() {
  // The result is ignored, so the answer is one device whatever CallFails says.
  CallFails("waveOutGetNumDevs");
  return 1;
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT device_id, const WAVEFORMATEX* format,
                     DWORD callback, DWORD instance, DWORD flags) {
  if (CallFails("waveOutOpen", {device_id, flags})) return InjectedFailure();
  if (device_id != 0 && device_id != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (format == nullptr) return MMSYSERR_INVALPARAM;
  DWORD type = flags & CALLBACK_TYPEMASK;
  if ((flags & ~DWORD{CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_FORMAT_DIRECT}) != 0) {
    return MMSYSERR_INVALFLAG;
  }
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  if (!FormatValid(*format)) return WAVERR_BADFORMAT;
  // A format query ends here, so it needs neither a place for the handle nor a callback, and it
  // works while the device is open.
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (device == nullptr) return MMSYSERR_INVALPARAM;
  if (type == CALLBACK_FUNCTION && callback == 0) return MMSYSERR_INVALPARAM;
  LayerLock();
  Device& d = wave.device;
  if (d.open) {
    LayerUnlock();
    return MMSYSERR_ALLOCATED;
  }
  d.open = true;
  // The serial makes each handle new: the first is 0x57A00004, the next 0x57A00008.
  d.handle = reinterpret_cast<HWAVEOUT>(kHandleBase + (++wave.serial) * 4u);
  d.format = *format;
  d.format.cbSize = 0;
  // Kept apart from the device so that the capture can still be written with its format after a
  // close.
  wave.capture_format = d.format;
  d.callback = type == CALLBACK_FUNCTION
                   ? reinterpret_cast<WAVEOUTPROC>(static_cast<uintptr_t>(callback))
                   : nullptr;
  d.instance = instance;
  // Must be set before the driver's first Look, which would otherwise credit all the time since
  // clock zero.
  d.last_look_us = ClockNowUs();
  if (pthread_create(&d.driver, nullptr, DriverMain, nullptr) != 0) {
    d = Device{};
    LayerUnlock();
    return MMSYSERR_NOMEM;
  }
  // The wait below lasts until the WOM_OPEN callback has returned. *device is filled only after
  // that, so the callback has to use the handle it is passed.
  d.driver_started = true;
  while (!d.open_delivered) LayerWait(kForever);
  *device = d.handle;
  LayerUnlock();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  if (CallFails("waveOutClose", {Arg(device)})) return InjectedFailure();
  LayerLock();
  MMRESULT result = MMSYSERR_NOERROR;
  if (!IsOpenHandle(device)) {
    result = MMSYSERR_INVALHANDLE;
  } else {
    // Plays up to now first, so buffers whose time has passed don't hold up the close. Any still
    // queued refuse it; waveOutReset empties the queue.
    Look();
    if (!wave.device.queue.empty()) result = WAVERR_STILLPLAYING;
    else CloseDevice();
  }
  LayerUnlock();
  return result;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT header_size) {
  if (CallFails("waveOutPrepareHeader", {Arg(device), header_size})) return InjectedFailure();
  if (header == nullptr || header_size < sizeof(WAVEHDR) || header->lpData == nullptr) {
    return MMSYSERR_INVALPARAM;
  }
  LayerLock();
  bool open = IsOpenHandle(device);
  if (open) header->dwFlags |= WHDR_PREPARED;
  LayerUnlock();
  return open ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT header_size) {
  if (CallFails("waveOutUnprepareHeader", {Arg(device), header_size})) return InjectedFailure();
  if (header == nullptr || header_size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  LayerLock();
  MMRESULT result = MMSYSERR_NOERROR;
  if (!IsOpenHandle(device)) {
    result = MMSYSERR_INVALHANDLE;
  } else {
    // WHDR_INQUEUE is current only after a look, so the device is brought up to date before it is
    // tested.
    Look();
    if (header->dwFlags & WHDR_INQUEUE) result = WAVERR_STILLPLAYING;
    else header->dwFlags &= ~DWORD{WHDR_PREPARED};
  }
  LayerUnlock();
  return result;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT header_size) {
  if (CallFails("waveOutWrite", {Arg(device), header_size})) return InjectedFailure();
  if (header == nullptr || header_size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  LayerLock();
  MMRESULT result = MMSYSERR_NOERROR;
  if (!IsOpenHandle(device)) {
    result = MMSYSERR_INVALHANDLE;
  } else if (!(header->dwFlags & WHDR_PREPARED)) {
    result = WAVERR_UNPREPARED;
  } else if (header->dwFlags & WHDR_INQUEUE) {
    result = WAVERR_STILLPLAYING;
  } else {
    // Time before this write is settled against the old queue; otherwise the new buffer would be
    // played for time that passed before it was queued.
    Look();
    header->dwFlags = (header->dwFlags & ~DWORD{WHDR_DONE}) | WHDR_INQUEUE;
    if (wave.marking && wave.device.format.wBitsPerSample == 16) {
      int16_t* samples = reinterpret_cast<int16_t*>(header->lpData);
      // With marking on, the content handed over is replaced at once, so only samples written
      // after this call count as fresh.
      for (DWORD i = 0; i < header->dwBufferLength / 2; ++i) samples[i] = kWinceWaveMark;
    }
    // dwLoops counts all passes and loops_left those after the first: 3 gives 2, while 0 and 1
    // both give a single pass.
    DWORD loops = Loops(header) && header->dwLoops > 0 ? header->dwLoops - 1 : 0;
    wave.device.queue.push_back(Queued{header, 0, loops});
  }
  LayerUnlock();
  return result;
}

MMRESULT waveOutPause(HWAVEOUT device) {
  if (CallFails("waveOutPause", {Arg(device)})) return InjectedFailure();
  LayerLock();
  bool open = IsOpenHandle(device);
  if (open) {
    Look();
    wave.device.paused = true;
  }
  LayerUnlock();
  return open ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutRestart(HWAVEOUT device) {
  if (CallFails("waveOutRestart", {Arg(device)})) return InjectedFailure();
  LayerLock();
  bool open = IsOpenHandle(device);
  if (open) {
    // Still paused at this point, so this look only moves last_look_us past the pause. Clearing
    // the flag first would play the paused time.
    Look();
    wave.device.paused = false;
  }
  LayerUnlock();
  return open ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (CallFails("waveOutReset", {Arg(device)})) return InjectedFailure();
  LayerLock();
  bool open = IsOpenHandle(device);
  if (open) {
    Device& d = wave.device;
    Look();
    for (Queued& q : d.queue) {
      // Buffers cut short are marked and reported just like those played to the end.
      q.header->dwFlags = (q.header->dwFlags | WHDR_DONE) & ~DWORD{WHDR_INQUEUE};
      d.pending.push_back(Message{WOM_DONE, Arg(q.header)});
    }
    d.queue.clear();
    d.position = 0;
    // Both go back to zero together; clearing only the credited time would make due smaller than
    // clock_frames and wrap the difference. The paused state, the capture and played_frames stay.
    d.credited_us = 0;
    d.clock_frames = 0;
    LayerChanged();
  }
  LayerUnlock();
  return open ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT time_size) {
  if (CallFails("waveOutGetPosition", {Arg(device), time_size})) return InjectedFailure();
  if (time == nullptr || time_size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  LayerLock();
  bool open = IsOpenHandle(device);
  if (open) {
    Look();
    const Device& d = wave.device;
    switch (time->wType) {
      case TIME_SAMPLES: time->u.sample = d.position; break;
      case TIME_MS:
        // Widened to 64 bits, as the product passes 32 bits after about 4.29 million frames. 11025
        // frames at 22050 Hz give 500 ms.
        time->u.ms = static_cast<DWORD>(uint64_t{d.position} * 1000u / d.format.nSamplesPerSec);
        break;
      default:
        // Any other requested type is answered in bytes, and wType is rewritten to tell the caller
        // so.
        time->wType = TIME_BYTES;
        time->u.cb = d.position * d.format.nBlockAlign;
        break;
    }
  }
  LayerUnlock();
  return open ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (CallFails("waveOutGetVolume", {Arg(device)})) return InjectedFailure();
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  LayerLock();
  // A null handle reaches the volume even with no device open, since the volume belongs to
  // WaveState.
  bool known = device == nullptr || IsOpenHandle(device);
  if (known) *volume = wave.volume;
  LayerUnlock();
  return known ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (CallFails("waveOutSetVolume", {Arg(device), volume})) return InjectedFailure();
  LayerLock();
  bool known = device == nullptr || IsOpenHandle(device);
  if (known) wave.volume = volume;
  LayerUnlock();
  return known ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

// ---- The device's side -----------------------------------------------------------------------
void WinceWaveManual(bool manual) {
  LayerLock();
  // Settles the time so far under the old mode: leaving manual mode credits none of the time spent
  // in it.
  Look();
  wave.manual = manual;
  LayerUnlock();
}

void WinceWaveAdvance(uint32_t frames) {
  LayerLock();
  Look();
  // Plays even while paused, since only Look tests that flag. Frames beyond the end of the queue
  // are dropped.
  if (wave.device.open) PlayFrames(frames);
  LayerUnlock();
}

void WinceWaveSetPosition(uint32_t frames) {
  LayerLock();
  Look();
  Device& d = wave.device;
  d.position = frames;
  if (d.open && !d.queue.empty()) {
    Queued& q = d.queue.front();
    DWORD length = q.header->dwBufferLength / d.format.nBlockAlign;
    // The play point follows the position within the front buffer: with 1000 frames in it,
    // position 2500 becomes frame 500. Nothing is captured and loops_left does not change.
    if (length > 0) q.offset = (frames % length) * d.format.nBlockAlign;
  }
  LayerUnlock();
}

void WinceWaveMarkPlayed(bool on) {
  LayerLock();
  Look();
  wave.marking = on;
  LayerUnlock();
}

WinceWaveUnderruns WinceWaveUnderrunsSeen() {
  LayerLock();
  Look();
  WinceWaveUnderruns u = wave.underruns;
  LayerUnlock();
  return u;
}

bool WinceWaveFormat(WAVEFORMATEX* format) {
  LayerLock();
  bool open = wave.device.open;
  if (open && format != nullptr) *format = wave.device.format;
  LayerUnlock();
  return open;
}

bool WinceWavePaused() {
  LayerLock();
  bool paused = wave.device.open && wave.device.paused;
  LayerUnlock();
  return paused;
}

uint64_t WinceWavePlayedFrames() {
  LayerLock();
  Look();
  uint64_t n = wave.played_frames;
  LayerUnlock();
  return n;
}

size_t WinceWaveCaptured(void* to, size_t capacity) {
  LayerLock();
  Look();
  size_t n = wave.capture.size();
  // The full size is returned even when fewer bytes fit, so a call with null tells how much room
  // is needed.
  if (to != nullptr) memcpy(to, wave.capture.data(), n < capacity ? n : capacity);
  LayerUnlock();
  return n;
}

void WinceWaveClearCapture() {
  LayerLock();
  Look();
  wave.capture.clear();
  LayerUnlock();
}

bool WinceWaveWriteCapture(const char* host_path) {
  LayerLock();
  Look();
  // Copied under the lock so that the slow file work runs without holding up the driver thread.
  std::vector<uint8_t> data = wave.capture;
  WAVEFORMATEX f = wave.capture_format;
  LayerUnlock();
  ::FILE* file = ::fopen(host_path, "wb");
  if (file == nullptr) return false;
  // WAV fields are little-endian; writing them byte by byte makes this independent of the host's
  // order.
  auto u32 = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto u16 = [](uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  };
  uint8_t head[44];
  memcpy(head, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data, so 1000 bytes of
  // samples give 1036.
  u32(head + 4, static_cast<uint32_t>(36 + data.size()));
  memcpy(head + 8, "WAVEfmt ", 8);
  u32(head + 16, 16);
  u16(head + 20, f.wFormatTag);
  u16(head + 22, f.nChannels);
  u32(head + 24, f.nSamplesPerSec);
  u32(head + 28, f.nAvgBytesPerSec);
  u16(head + 32, f.nBlockAlign);
  u16(head + 34, f.wBitsPerSample);
  memcpy(head + 36, "data", 4);
  u32(head + 40, static_cast<uint32_t>(data.size()));
  bool ok = ::fwrite(head, 1, sizeof head, file) == sizeof head &&
            ::fwrite(data.data(), 1, data.size(), file) == data.size();
  // fclose comes first in the test so that the file is closed even after a failed write, and a
  // failure to flush counts too.
  return ::fclose(file) == 0 && ok;
}

DWORD WinceWaveVolume() {
  LayerLock();
  DWORD v = wave.volume;
  LayerUnlock();
  return v;
}

void WaveReset() {
  LayerLock();
  // The driver thread must have ended before the state is replaced, because it works on
  // wave.device.
  if (wave.device.open) CloseDevice();
  wave = WaveState{};
  LayerUnlock();
}

}  // namespace wce
