// Controls of the fake host roles that tests of the 32-bit x86 build link
// (loader/hosts/fake); the ARM build uses the real Linux host layer instead.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "surface_desc.h"

namespace n7q_test {

// Everything HostDebugPrint received since the last clear.
extern std::string debug_output;
// Result of the next HostDeviceInit and HostPlatformInit calls.
extern int device_init_result;
extern int platform_init_result;
extern int platform_init_calls;
extern int platform_terminate_calls;
// Answer of HostDeviceGetInt for every property (-1: unknown).
extern int device_int_answer;
// The kinds of every HostDeviceNotify call (each is passed on to DeviceNotify).
extern std::vector<int> notify_kinds;
// Words HostRandomWord answers first, in order (0 is a failed source's answer); after them
// it answers a sequence that is never 0. random_calls counts its calls.
extern std::vector<uint32_t> random_words;
extern int random_calls;
// The fake tick counter behind HostTimerGetTicks; tests move it by hand, and each fake
// host sleep slice moves it on by the slice's length.
extern int64_t ticks_ms;
// Every HostSleepSlice length, and the number of HostPollEvents calls.
extern std::vector<int> sleep_slices;
extern int poll_calls;
// Called inside every HostPollEvents (to raise events as a host would).
extern void (*on_poll)(int64_t now);
// Answer of HostTimeLocalOffsetMs, and how often it was asked.
extern int64_t local_offset_ms;
extern int local_offset_calls;

// The display: HostSurfaceInit answers surface_init_result, and on 0 makes a zeroed memory
// device of the given size, pitch (0: width x bytes per pixel) and type in surface_pixels.
extern int surface_init_result;
extern int surface_width;
extern int surface_height;
extern int surface_pitch;
extern uint32_t surface_type;
extern std::vector<uint8_t> surface_pixels;
// HostSurfaceShow runs the present step into surface_presented and answers
// surface_show_result; the calls of the show and lock roles are counted, and the value the
// last HostSurfaceConfigure received kept (-1 before any).
extern int surface_show_result;
extern int surface_show_calls;
extern int surface_lock_calls;
extern int surface_configure_value;
extern SurfaceDesc surface_presented;
// The last HostWindowSetCaption text.
extern std::string window_caption;

}  // namespace n7q_test
