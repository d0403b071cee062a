// The host interface: every role a host layer implements for the shared code, one header per
// role group. The shared code reaches the operating system only through these.
//
// Every role is named Host + its header's word + action: a role of host_<word>.h starts
// Host<Word> (compared without case: HostGLInit is of host_gl.h), one header per concern.
// Each host folder keeps the bodies of a header's roles in the file named after the header
// (host_file.h: host_file.cpp), and every host library gives every declared role a body; the
// build checks all three. Functions only the hosts call are no roles and carry no Host prefix,
// unless the platform's documents name them (HostSocketAdopt). What differs between hosts is
// one record, host/host_traits.h, not a test of the program.
//
// Up-calls: the host layer calls the shared code only through the functions declared in
// host/host_upcalls.h. Besides these, a host may use the loader's C library (clib): strings,
// memory and a formatter that is safe inside a signal handler.
//
// Linux start and stop order: main installs the crash handlers and calls LoaderEntry; the
// start-up calls HostPlatformInit once per process; the first module start calls
// HostDeviceInit before any module, then the first phase's host inits (File, Surface, Timer);
// the drive set-up calls HostPlatformCurrentFolder and HostFileMakeDir; after the configuration:
// HostApplyConfig, HostFileExtraDrivesDone for the extra drives, HostSurfaceConfigure, then the
// second phase's host inits in module order; per image HostWindowSetCaption; after each image
// the modules stop in stop order, the device core last with HostDeviceTerminate; at the end
// HostPlatformTerminate. Each host step runs the modules' polls (module_list.def's poll
// column) and then HostPollEvents.
#pragma once

#include "host/host_accelerometer.h"
#include "host/host_apply.h"
#include "host/host_audio.h"
#include "host/host_crash.h"
#include "host/host_debug.h"
#include "host/host_device.h"
#include "host/host_error.h"
#include "host/host_exec.h"
#include "host/host_exit.h"
#include "host/host_file.h"
#include "host/host_gl.h"
#include "host/host_keyboard.h"
#include "host/host_library.h"
#include "host/host_memory.h"
#include "host/host_network.h"
#include "host/host_path.h"
#include "host/host_platform.h"
#include "host/host_pointer.h"
#include "host/host_poll.h"
#include "host/host_random.h"
#include "host/host_record.h"
#include "host/host_resolver.h"
#include "host/host_sleep.h"
#include "host/host_socket.h"
#include "host/host_sound.h"
#include "host/host_surface.h"
#include "host/host_thread.h"
#include "host/host_time.h"
#include "host/host_timer.h"
#include "host/host_traits.h"
#include "host/host_upcalls.h"
#include "host/host_vibra.h"
#include "host/host_video.h"
#include "host/host_window.h"
#include "host/host_yield.h"
