// The wave output device's side: what it has played, how it plays, and its volume.
#pragma once

namespace wce {

// Manual playing: the clock no longer plays the device; WinceWaveAdvance does.
void WinceWaveManual(bool manual);
// Plays frames now from the queued buffers (as that much of the clock would), paused or not.
void WinceWaveAdvance(uint32_t frames);
// The position waveOutGetPosition reports becomes frames; in the buffer being played, the
// play point moves to frames modulo its length.
void WinceWaveSetPosition(uint32_t frames);
// Marking (16-bit formats): every sample of a buffer starts marked when it is queued, and
// every sample played is marked again, so playing a marked sample means nobody wrote it since
// it was last played: an underrun. A tone below full scale never holds the mark.
enum : int16_t { kWinceWaveMark = -32768 };
void WinceWaveMarkPlayed(bool on);
struct WinceWaveUnderruns {
  uint32_t count;        // marked samples played
  uint64_t first_frame;  // frames played since the reset when the first and the last of
  uint64_t last_frame;   // them played (WinceWavePlayedFrames then)
};
WinceWaveUnderruns WinceWaveUnderrunsSeen();
// The open device's format; false when no device is open.
bool WinceWaveFormat(WAVEFORMATEX* format);
bool WinceWavePaused();
// Frames played since the reset, whoever played them (the capture keeps the first 90 s).
uint64_t WinceWavePlayedFrames();
// The played bytes, in the format they were played in, since the reset or the last clear;
// copies at most capacity bytes and answers how many there are.
size_t WinceWaveCaptured(void* to, size_t capacity);
void WinceWaveClearCapture();
// The capture as a RIFF WAVE file at host_path (the last open format; 22050 Hz mono 16-bit
// before any open); false when it cannot be written.
bool WinceWaveWriteCapture(const char* host_path);
// The device's own volume word (0xFFFFFFFF after a reset).
DWORD WinceWaveVolume();

}  // namespace wce
