// Platform, device, error-prompt and launch roles of the host layer.
// Role words: platform device crash debug random exit exec error apply release
#pragma once

#include <stdint.h>

// Device property numbers (n7qDeviceGetInt / n7qDeviceGetString), which the host answers
// where the device core does not.
enum DeviceProperty {
  kDevPropOs = 0,
  kDevPropClass = 1,
  kDevPropId = 2,
  kDevPropPhoneNumber = 3,
  kDevPropLanguage = 4,
  kDevPropRunState = 5,
  kDevPropFreeMemoryBytes = 6,
  kDevPropTotalMemoryBytes = 7,
  kDevPropArchitecture = 8,
  kDevPropAbiVersion = 9,
  kDevPropBatteryLevel = 10,
  kDevPropSoftKeyBLeft = 11,  // 1 when soft key B is on the left
  kDevPropMainsPower = 12,
  kDevPropOsVersion = 13,
  kDevPropOsMachine = 14,
  kDevPropLastExitCode = 15,
  kDevPropVfp = 16,
  kDevPropSoftKeyA = 17,
  kDevPropSoftKeyB = 18,
  kDevPropRuntimeVersion = 19,
  kDevPropLocale = 20,
  kDevPropHostName = 21,
  kDevPropLastCrashCode = 23,
  kDevPropSimText = 25,  // cleared when read
  kDevPropImsi = 26,
  kDevPropTotalMemoryKb = 29,
  kDevPropFreeMemoryKb = 30,
};

enum DeviceNotifyKind { kNotifyPause = 0, kNotifyUnpause = 1, kNotifyExit = 2 };

// Once per process, before any configuration file is read. 1 ends the start-up.
int HostPlatformInit();
// Undoes HostPlatformInit (end of the run loop, failed start-up).
void HostPlatformTerminate();

// First module start, before any module init: fills the host's device facts. 1 fails it.
int HostDeviceInit();
// Last step of the device core's stop (deviceCoreBit is the core's started-mask bit).
void HostDeviceTerminate(uint32_t deviceCoreBit);
// The device core stops (after every application run), before HostDeviceTerminate: the
// host gives back what it took of the display (orientation, a repaint of the screen).
void HostReleaseDisplay();
// Reads the host's own settings once the configuration is loaded.
void HostApplyConfig();
// Device properties the device core does not answer itself; -1 with an error otherwise.
int HostDeviceGetInt(int property);
// Static or host-owned text valid until the next call; "" with an error for unknown numbers.
const char* HostDeviceGetString(int property);
// 1 when HostDeviceInit found a vector unit the pixel converters may use (NEON on ARM), else 0.
int HostPlatformCpuHasVectorUnit();
// The two values of n7qDeviceKeepAwake, passed on unchanged; may do nothing.
void HostDeviceKeepAwake(int value0, int value1);
// kind a DeviceNotifyKind; the host acts, then passes it on to DeviceNotify.
void HostDeviceNotify(int kind, int value);

// Console prompt of the error reporter: choiceSet is an ErrorChoiceSet; the answer is an
// ErrorChoice (0 continue, 1 stop, 2 ignore further reports).
int HostErrorPrompt(int choiceSet, const char* text);
// Debug output (text ends in a newline).
void HostDebugPrint(const char* text);
// Ends the process with status; does not return.
[[noreturn]] void HostExit(int status);
// The crash path's output, safe to call inside a signal handler: text to standard output
// (fd 1) or to a crash log that HostCrashLogCreate made at hostPath (-1 when it cannot be
// made; a host without crash capture makes none).
void HostCrashWrite(int fd, const char* text, uint32_t length);
int HostCrashLogCreate(const char* hostPath);
void HostCrashLogClose(int fd);
// Ends the process at once, from inside a signal handler (no exit handlers run).
[[noreturn]] void HostCrashExit(int status);
// 32 random bits; 0 when the source is unavailable.
uint32_t HostRandomWord();
// Starts the desktop opener on path (no shell); 0 when it ran and succeeded. exitAfter: the
// caller ends the application once this returns, so the host skips what only a run that
// goes on needs.
int HostExec(const char* path, int exitAfter);
// The host's own extensions, registered through ExtApiRegister when the Ext module starts,
// after the built-in ones; a host without any registers nothing.
void HostPlatformExtensionsRegister();

// The data folder's facts, read when the drives are set up.
// The process's current folder into out (size bytes); 0, or 1 when it does not fit or the
// host has none.
int HostPlatformCurrentFolder(char* out, uint32_t size);
// 1 when the process may create files in folder, else 0.
int HostPlatformFolderWritable(const char* folder);
// The user's home folder, NULL when it is not set (or empty).
const char* HostPlatformHomeFolder();
// 1 when the loader is to run without a display (N7Q_HEADLESS is set, any value); a host
// that always has its display answers 0.
int HostPlatformHeadlessRequested();

// Makes freshly written code in [start, start + length) visible to instruction fetch; 0 when
// done (or nothing needs doing), else the host's failure code.
int HostPlatformCacheFlush(void* start, uint32_t length);
