// Waveform audio output (waveOut): one output device behind the wave mapper. It plays the
// buffers queued with waveOutWrite in order at the format's rate of the layer's clock, loops
// a buffer that carries both loop flags, and reports to a function callback from its driver
// thread. A loop must begin and end on one buffer; a loop over several buffers plays them once.
#pragma once

namespace wce {

struct HWAVEOUT__; typedef HWAVEOUT__* HWAVEOUT;
typedef UINT MMRESULT;

enum : MMRESULT {
  MMSYSERR_NOERROR = 0, MMSYSERR_ERROR = 1, MMSYSERR_BADDEVICEID = 2, MMSYSERR_NOTENABLED = 3,
  MMSYSERR_ALLOCATED = 4, MMSYSERR_INVALHANDLE = 5, MMSYSERR_NODRIVER = 6, MMSYSERR_NOMEM = 7,
  MMSYSERR_NOTSUPPORTED = 8, MMSYSERR_INVALFLAG = 10, MMSYSERR_INVALPARAM = 11,
  WAVERR_BADFORMAT = 32, WAVERR_STILLPLAYING = 33, WAVERR_UNPREPARED = 34,
};
enum : UINT { WAVE_MAPPER = 0xFFFFFFFFu };
enum : DWORD {
  WAVE_FORMAT_QUERY = 0x0001, WAVE_ALLOWSYNC = 0x0002, WAVE_FORMAT_DIRECT = 0x0008,
  CALLBACK_NULL = 0x00000, CALLBACK_WINDOW = 0x10000, CALLBACK_THREAD = 0x20000,
  CALLBACK_FUNCTION = 0x30000, CALLBACK_EVENT = 0x50000, CALLBACK_TYPEMASK = 0x70000,
};
enum : UINT { WOM_OPEN = 0x3BB, WOM_CLOSE = 0x3BC, WOM_DONE = 0x3BD };
enum : DWORD {
  WHDR_DONE = 0x01, WHDR_PREPARED = 0x02, WHDR_BEGINLOOP = 0x04, WHDR_ENDLOOP = 0x08,
  WHDR_INQUEUE = 0x10,
};
enum : WORD { WAVE_FORMAT_PCM = 1 };
enum : UINT { TIME_MS = 0x01, TIME_SAMPLES = 0x02, TIME_BYTES = 0x04, TIME_SMPTE = 0x08,
              TIME_MIDI = 0x10, TIME_TICKS = 0x20 };

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;  // extra bytes after the record (0 for PCM)
};
struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
struct MMTIME {
  UINT wType;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
    DWORD ticks;
    struct { BYTE hour, min, sec, frame, fps, dummy, pad[2]; } smpte;
    struct { DWORD songptrpos; } midi;
  } u;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEHDR) == 32);
static_assert(sizeof(MMTIME) == 12);

// A CALLBACK_FUNCTION's procedure: (device, WOM_ message, instance, parameter 1, parameter 2);
// WOM_DONE's parameter 1 is the finished header.
typedef void (*WAVEOUTPROC)(HWAVEOUT device, UINT message, DWORD instance, DWORD param1,
                            DWORD param2);

UINT waveOutGetNumDevs();
// device: 0 or WAVE_MAPPER. CALLBACK_FUNCTION calls callback (a WAVEOUTPROC) with WOM_OPEN
// before this returns, WOM_DONE and WOM_CLOSE later, always on the driver's thread.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT device_id, const WAVEFORMATEX* format,
                     DWORD callback, DWORD instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT header_size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT header_size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT header_size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Stops playing, hands every queued buffer back (WHDR_DONE, WOM_DONE), position 0.
MMRESULT waveOutReset(HWAVEOUT device);
// Samples, bytes or milliseconds played since the open or the last reset; another type is
// answered in bytes (wType says so).
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT time_size);
// The device's volume: low word left, high word right (0xFFFF full). device may be an open
// handle or 0 (the device itself).
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

}  // namespace wce
