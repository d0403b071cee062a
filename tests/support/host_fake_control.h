// Controls of the fake host roles that tests of the 32-bit x86 build link
// (loader/hosts/fake); the ARM build uses the real Linux host layer instead.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/host_sound.h"
#include "host/host_traits.h"

namespace n7q_test {

// Everything HostDebugPrint received since the last clear.
extern std::string debug_output;
// Result of the next HostDeviceInit and HostPlatformInit calls.
extern int device_init_result;
extern int platform_init_result;
extern int platform_init_calls;
extern int platform_terminate_calls;
// Calls of the traits' releaseDisplay (one at every stop of the device core).
extern int release_display_calls;
// Answer of HostDeviceGetInt for every property (-1: unknown).
extern int device_int_answer;
// The kinds of every HostDeviceNotify call (each is passed on to DeviceNotify).
extern std::vector<int> notify_kinds;
// Words HostRandomWord answers first, in order (0 is a failed source's answer); after them
// it answers a sequence that is never 0. random_calls counts its calls.
extern std::vector<uint32_t> random_words;
extern int random_calls;
// A platform signature check for the traits' rsaVerify (none by default): each call's
// arguments, and what it answers (1 unless set).
struct RsaVerifyCall {
  const uint8_t* signature;
  int signatureLength;
  const uint8_t* hash;
  int hashLength;
  const uint8_t* modulus;
  int modulusLength;
  const uint8_t* exponent;
  int exponentLength;
};
extern int rsa_verify_answer;
extern std::vector<RsaVerifyCall> rsa_verify_calls;
int FakeRsaVerify(const uint8_t* signature, int signatureLength, const uint8_t* hash, int hashLength,
                  const uint8_t* modulus, int modulusLength, const uint8_t* exponent, int exponentLength);
// Run by HostPlatformExtensionsRegister (the host's own extensions), when set.
extern void (*on_extensions_register)();
// HostTraitsGet's record; TraitsReset gives it loader_linux's facts with release_display_calls
// counting the display's give-back (its start value).
extern HostTraits host_traits;
void TraitsReset();
// The fake tick counter behind HostTimerGetTicks, which answers its low 32 bits (so it wraps
// as loader_linux's does); tests move it by hand, and each fake host sleep slice moves it on
// by the slice's length.
extern int64_t ticks_ms;
// Every HostSleepSlice length, and the number of HostPollEvents calls.
extern std::vector<int> sleep_slices;
extern int poll_calls;
// Called inside every HostPollEvents (to raise events as a host would).
extern void (*on_poll)(int64_t now);
// Answer of HostTimeLocalOffsetMs, and how often it was asked.
extern int64_t local_offset_ms;
extern int local_offset_calls;
// Fake sound output: the rate HostSoundOutputRate answers, whether a stereo request is
// granted, whether the output is open, the open (set-stereo and reopen), close and pump
// counts, the frames handed to the fill record's prepare, and the last fill record.
extern int sound_rate;
extern int sound_grants_stereo;
extern int sound_open;
extern int sound_open_calls;
extern int sound_close_calls;
extern int sound_pump_calls;
extern int sound_prepare_frames;
extern SoundFillRecord* sound_fill;
// Fake recording device (the traits' soundRecord): the start's result, the rate it grants (0: the asked
// one), what it was asked for, and the start and stop calls. Nothing captures: the tests call
// SoundRecordDeliver as a reader thread would.
extern int record_start_result;
extern int record_granted_rate;
extern int record_requested_stereo;
extern int record_requested_rate;
extern int record_starts;
extern int record_stops;

// The fake display: HostSurfaceInit's result (non-zero fails it) and the device surface it
// sets up (pitch 0: width x bytes per pixel); locks and presents counted; the value of the
// last HostSurfaceConfigure (-1 before one); the last window caption.
extern int surface_init_result;
extern int surface_width;
extern int surface_height;
extern int32_t surface_type;
extern int surface_pitch;
extern int surface_locks;
extern int surface_shows;
extern int surface_configure_value;
// HostSurfaceShow's answer after its present step.
extern int surface_show_result;
// Gives the fake display its start-up values: init succeeds, a 320 x 480 RGB565 surface with
// the natural pitch.
void SurfaceFakeReset();
extern std::string window_caption;
// HostSurfaceGLBind calls and the context of the last one.
extern int surface_gl_binds;
// HostSurfaceWaitCursorShow calls.
extern int wait_cursor_shows;
extern void* surface_gl_bind_context;

// The fake GL roles: HostGLInit loads the libraries named here for GL ES 1.x and 2.0 (NULL:
// no default), and the native window and display handles EGL is given.
extern const char* gl_defaults_es1[3];
extern const char* gl_defaults_es2[3];
extern uintptr_t gl_native_window;
extern uintptr_t gl_native_display;

// The fake keyboard: HostKeyboardInit's result, the d-pad rotation steps property 3 answers,
// and the default real key of each abstract key 200-210. The fake pointer's cursor flag.
extern int keyboard_init_result;
extern int keyboard_dpad_steps;
// Set: the steps come with an error (Keyboard, 1, 1) recorded, as a refusing host would.
extern int keyboard_dpad_steps_error;
extern int keyboard_abs_defaults[11];
extern int pointer_cursor_hidden;
// What the fake pointer's property 0 (a pointer is there) answers; 1 unless a test says.
extern int pointer_available;

// The fake sensor: HostAccelerometerInit's result and the scale it sets first (0: none),
// HostAccelerometerStart's result, and the start and stop calls. The fake motor:
// HostVibraInit's result and the calls that reached it.
extern int accelerometer_init_result;
extern int accelerometer_init_scale;
extern int accelerometer_start_result;
extern int accelerometer_starts;
extern int accelerometer_stops;
extern int vibra_init_result;
extern int vibra_vibrates;
extern int vibra_stops;

// The fake video player: the codecs it shows (bit 1 << VideoCodec; none by default, when it
// answers as the Linux hosts do and every play fails with (Video, 7, 1)); every play asked of
// it (a buffer's with an empty path), whether it played or not; the stops.
extern uint32_t video_codecs;
struct VideoPlayCall {
  std::string path;
  int playCount, x, y, width, height, container;
};
extern std::vector<VideoPlayCall> video_plays;
extern int video_stops;

// The fake memory roles (the C library's allocator, mprotect, and reservations over mmap, as
// loader_linux's): each role's calls counted
// (from any thread), and each allocation or protection first offered to memory_refuse, whose
// non-zero answer fails it (NULL, or 1 from HostMemoryProtect). MemoryFakeReset zeroes the
// counts and clears the refusal.
enum FakeMemoryRole {
  kFakeMemoryAlloc,
  kFakeMemoryRealloc,
  kFakeMemoryAlignedAlloc,
  kFakeMemoryProtect,
  kFakeMemoryRegionAlloc,
  kFakeMemoryReserve,
};
struct FakeMemoryCalls {
  std::atomic<int> allocs, reallocs, frees, alignedAllocs, alignedFrees, protects, regionAllocs,
      regionFrees, reserves, releases;
};
extern FakeMemoryCalls memory_calls;
extern std::atomic<int (*)(FakeMemoryRole role, uint32_t size)> memory_refuse;
void MemoryFakeReset();

}  // namespace n7q_test
