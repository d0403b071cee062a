// The host interface: every role a host layer implements for the shared code, one header per
// role group. The shared code reaches the operating system only through these.
//
// Up-calls: the host layer calls these functions of the shared code and no others (those it
// calls today are declared in host/host_upcalls.h; the others join it with their hosts):
//   LoaderEntry                 after main installed the crash handlers; its result is the
//                               process exit status
//   KeyEvent(KeyId, down)       a key went down or up (SDL, joystick and tty keys)
//   KeyboardQueueChar(ch16)     a key down carried a character
//   PointerMotion, PointerButton  mouse motion and buttons, device surface coordinates
//   AccelerometerFeed(x, y, z)  a raw accelerometer sample was read
//   DeviceNotify(kind, 0)       from HostDeviceNotify, and on focus loss / gain
//   VolumeKeyPressed(1 up / 0 down)  a volume key went down
//   n7qDeviceRequestQuit()      window closed, power key or tty interrupt byte
//   CrashReport(CrashType, code address, fault address, backtrace or NULL)
//                               a crash signal arrived after the device core started; when
//                               it answers 1 the handler resumes the thread at
//                               CrashReportFinish outside the signal context
//   CrashImageAddress           the crash handler's backtrace offsets
//   LanguageFromLocale          the language property from the locale text
//   SoundPump, VideoPoll, SoundRecordPoll  inside HostPollEvents, in the fixed poll order
//   SoundRender                 the audio device needs samples (audio thread)
//   SoundRecordDeliver          a block of recorded samples was read (recording thread)
//   FileDriverRegister          registering the host drive driver for a drive
//   FileDriverUnregister, FileDriveSetHostFolder  HostDriveSetRoot sets or clears a drive
//   FileCurrentDriverOwner, FileDriveIndex, FileMapToHostPath  inside a host drive driver
//                               operation: the drive being served and its host path
//   SetError(device, code, level)  a role reports its error for the calling thread
//   ConfigGetIntDefault         the sound output reads SoundOutputFrequency
//   n7qMallocOS                 the crash handler's alternate stack
//   DebugModuleStarted          the console prompt (it only prints while Debug runs)
//   DeviceCoreStarted           the crash handler (a report only after the core started)
//   AppLockAcquire, AppLockRelease  HostSleepSlice gives the application lock up to sleep
//   DeviceRunStateGet, n7qDeviceQuitRequested, ThreadDispatchPointExchange  the paused wait
//   ConfigGetIntDefault, ConfigGetBoolDefault  the host's own settings
//   ReportError, DebugBreakIfAttached  fatal conditions found by the host
//   DebugSetMessageHook, ErrorDialogHook  reports go to the window once there is one
//   PathBaseName                the window caption from the image path
//   SurfaceDeviceDesc, SurfaceBlitToDevice, SurfaceModeChanged, SurfaceSetRotation,
//   SurfaceDevicePixelsSet      the device surface the host sets up and presents
// Besides these, a host may use the loader's C library (clib): strings, memory and a
// formatter that is safe inside a signal handler.
//
// Linux start and stop order: main installs the crash handlers and calls LoaderEntry; the
// start-up calls HostPlatformInit once per process; the first module start calls
// HostDeviceInit before any module, then the first phase's host inits (File, Surface, Timer);
// the drive set-up calls HostDriveSetRoot and HostFileMakeDir; after the configuration:
// HostApplyConfig, HostFileDriverRegister for the extra drives, HostSurfaceConfigure, then the
// second phase's host inits in module order; per image HostWindowSetCaption; after each image
// the modules stop in stop order, the device core last with HostDeviceTerminate; at the end
// HostPlatformTerminate.
#pragma once

#include "host/host_file.h"
#include "host/host_gl.h"
#include "host/host_input.h"
#include "host/host_library.h"
#include "host/host_media.h"
#include "host/host_memory.h"
#include "host/host_platform.h"
#include "host/host_socket.h"
#include "host/host_sound.h"
#include "host/host_surface.h"
#include "host/host_thread.h"
#include "host/host_time.h"
#include "host/host_upcalls.h"
#include "host/host_yield.h"
