// The shared code's functions that a host layer may call (the up-calls of host.h), with the
// values they take. A host includes this and the role headers, never a header of the shared
// code; each function is defined by the module that owns it.
#pragma once

#include <stdint.h>

// ---- Start-up ----
// The whole loader run after the host's own entry set-up; its result is the exit status.
int LoaderEntry();

// ---- Errors ----
// Error levels: 0 an outcome the caller expects, 1 and 2 rejected or failed requests.
enum ErrorLevel : int32_t { kErrorLevelExpected = 0, kErrorLevelRejected = 1, kErrorLevelFailed = 2 };

enum ErrorDevice : uint32_t {
  kErrDevice = 0,
  kErrFile = 1,
  kErrSurface = 2,
  kErrAudio = 3,
  kErrPointer = 6,
  kErrDebug = 7,
  kErrVideo = 8,
  kErrMemory = 9,
  kErrSound = 11,
  kErrSocket = 12,
  kErrKeyboard = 13,
  kErrTimer = 14,
  kErrSecureStorage = 16,
  kErrVibra = 17,
  kErrConfig = 18,
  kErrGL = 20,
  kErrCompression = 21,
  kErrCrypto = 22,
  kErrExt = 24,
  kErrAccelerometer = 25,
  kErrorDeviceCount = 26,  // devices at or above this number are extension ids
};

// Stores {code, level} for device in the calling thread's error triple; result always 0.
int SetError(uint32_t device, int32_t code, int32_t level);

// ---- Module state ----
// 1 while the Debug module runs (the console prompt then only prints), else 0.
int DebugModuleStarted();
// 1 while the device core runs (a crash then goes to CrashReport), else 0.
int DeviceCoreStarted();

// ---- Memory ----
// The OS allocator behind the loader's own objects; NULL with the out-of-memory flag set
// (and, when show is set, the out-of-memory report) when it fails.
void* n7qMallocOS(uint32_t size, int show);

// ---- Crash report ----
// Crash kinds handed over by the host's crash handler.
enum CrashType { kCrashMemory = 1, kCrashFloatingPoint = 2, kCrashIllegalInstruction = 3 };

// Returns only when the loader does not handle the exception (the host then lets the
// fault take its ordinary course).
void CrashReport(int crashType, void* codeAddress, void* faultAddress, const char* backtrace);

// ---- Application lock ----
// Take / give back the lock when it is enabled; no effect otherwise (HostSleepSlice gives it
// up for the sleep).
void AppLockAcquire();
void AppLockRelease();

// ---- File module (the host drive driver) ----
struct FileDriver;
// Installs a copy of table for drive index (userFlag 0); 0 / 1.
int FileDriverRegister(const FileDriver* table, int userFlag, int index);
void FileDriverUnregister(int index);
// Sets or clears (NULL) the host folder of drives 0-4; used by the host's HostDriveSetRoot.
void FileDriveSetHostFolder(int index, const char* folder);
// The owner (drive index, user slot number, -1 for memory files) of the driver slot whose
// operation is running: one driver implementation serves several drives. 0, or 1 outside a
// driver call.
int FileCurrentDriverOwner(int32_t* owner);
// The drive a path names by its prefix, -1 without one or when that drive has no host folder.
int FileDriveIndex(const char* path);
// Maps an application path on drive to its host path in out; 0 / 1 with the error recorded
// for errorDevice.
int FileMapToHostPath(char* out, const char* path, int drive, uint32_t outSize,
                      uint32_t errorDevice);
