// File roles: the host drive driver and host folders; and the File module's records and
// numbers that a host drive driver fills and reports.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "n7q_abi.h"

enum FileDrive : int32_t {
  kDriveRom = 0,
  kDriveRam = 1,
  kDriveRst = 2,
  kDriveRaw = 3,
  kDriveTmp = 4,
  kDriveExtra0 = 5,
  kDriveExtra1 = 6,
};

// Drives 0 to 4 have fixed prefixes, all of one length; the two extra drives take theirs
// from the configuration.
enum : int32_t { kDriveFixedCount = 5, kDriveExtraCount = 2, kDrivePrefixLength = 6 };
// The fixed drives' prefixes by FileDrive id, the one table both the File module and the host
// drive driver read.
inline constexpr const char* kDrivePrefix[kDriveFixedCount] = {"rom://", "ram://", "rst://", "raw://",
                                                               "tmp://"};

constexpr bool DrivePrefixesHaveOneLength() {
  for (const char* prefix : kDrivePrefix) {
    int32_t n = 0;
    while (prefix[n]) ++n;
    if (n != kDrivePrefixLength) return false;
  }
  return true;
}
static_assert(DrivePrefixesHaveOneLength(), "every fixed drive prefix is kDrivePrefixLength long");
static_assert(int32_t{kDriveExtra0} == int32_t{kDriveFixedCount} &&
                  int32_t{kDriveExtra1} == int32_t{kDriveExtra0} + int32_t{kDriveExtraCount} - 1,
              "the extra drives follow the fixed ones");

enum : int32_t {
  kFileHostPathSize = 4096,
  kFileNameSize = 128,      // a listed name with its terminator
};

enum FileErrorDevice : uint32_t { kFileErrorDevice = kErrFile };

enum FileErrorCode : int32_t {
  kFileErrBadArgument = 1,
  kFileErrNoFreeSlot = 2,
  kFileErrNotFound = 4,
  kFileErrNotStarted = 5,
  kFileErrDriverFailed = 6,
  kFileErrNotWritable = 7,
  kFileErrNoMemory = 8,
  kFileErrSlotAbsent = 9,
  kFileErrNoHostFolder = 10,
  kFileErrBadPath = 11,
  kFileErrWriteFailed = 12,
  kFileErrBadMode = 1000,
  kFileErrExists = 1001,
  kFileErrNotEmpty = 1002,
  kFileErrAccessDenied = 1003,
  kFileErrEndOfList = 1004,
  kFileErrEndOfFile = 1005,
};

// FileOpenMode bits.
enum : uint32_t {
  kOpenMustExist = 0x1,
  kOpenKeepCreate = 0x2,
  kOpenTruncate = 0x4,
  kOpenRead = 0x8,
  kOpenWrite = 0x10,
  kOpenAppend = 0x20,
  kOpenModeR = 0x09,
  kOpenModeW = 0x14,
  kOpenModeA = 0x32,
  kOpenModeRPlus = 0x19,
  kOpenModeWPlus = 0x1c,
  kOpenModeAPlus = 0x3a,
};

// Driver operation numbers: the slot order of FileDriver.
enum FileDriverOp : int32_t {
  kOpOpen, kOpRead, kOpSeek, kOpClose, kOpDirOpen, kOpDirNext, kOpDirClose, kOpWrite,
  kOpRemove, kOpMakeDir, kOpRemoveDir, kOpIsDir, kOpTruncate, kOpModTime, kOpIsFile, kOpFlush,
  kOpRename, kOpSize, kOpFreeSpace, kOpTotalSpace, kOpIdentity, kFileDriverOpCount
};

// Which file a path reaches: equal for every path that reaches the same file.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
};

// The operations of a drive. A NULL operation is not offered; a driver without write is
// read-only. Application file systems put their own functions here, hence N7Q_APPCALL.
struct FileDriver {
  // (path, mode text, FileOpenMode bits) -> driver handle, NULL = failed
  void* (N7Q_APPCALL* open)(const char* path, const char* mode, uint32_t bits);
  // (buffer, count, handle) -> bytes read, 0 at the end
  int32_t (N7Q_APPCALL* read)(void* buffer, int32_t count, void* handle);
  // (handle, offset, whence 0/1/2) -> new position, -1 = failed
  int32_t (N7Q_APPCALL* seek)(void* handle, int32_t offset, int32_t whence);
  int32_t (N7Q_APPCALL* close)(void* handle);
  // (folder path) -> folder handle, NULL = not a folder
  void* (N7Q_APPCALL* dirOpen)(const char* path);
  // (folder handle, name buffer, 128) -> 0 = a name was written, non-zero = no more
  int32_t (N7Q_APPCALL* dirNext)(void* dir, char* name, int32_t size);
  int32_t (N7Q_APPCALL* dirClose)(void* dir);
  // (buffer, count, handle) -> bytes written
  int32_t (N7Q_APPCALL* write)(const void* data, int32_t count, void* handle);
  int32_t (N7Q_APPCALL* remove)(const char* path);      // 0 ok
  int32_t (N7Q_APPCALL* makeDir)(const char* path);     // 0 ok
  int32_t (N7Q_APPCALL* removeDir)(const char* path);   // 0 ok
  int32_t (N7Q_APPCALL* isDir)(const char* path);       // low byte non-zero = folder
  int32_t (N7Q_APPCALL* truncate)(const char* path, int32_t length);  // 0 ok
  int64_t (N7Q_APPCALL* modTime)(const char* path);     // ms since 1970, -1 = failed
  int32_t (N7Q_APPCALL* isFile)(const char* path);      // low byte non-zero = file
  int32_t (N7Q_APPCALL* flush)(void* handle);           // 0 ok
  int32_t (N7Q_APPCALL* rename)(const char* from, const char* to);  // 0 ok
  int64_t (N7Q_APPCALL* size)(const char* path);        // bytes, -1 = failed
  int64_t (N7Q_APPCALL* freeSpace)(const char* path);
  int64_t (N7Q_APPCALL* totalSpace)(const char* path);
  // (path, out) -> 0 when the path reaches an existing file, whose identity is written to out
  int32_t (N7Q_APPCALL* identity)(const char* path, FileIdentity* out);
};


// Fills a FileDriver with the host operations (write side only when writable) and registers
// it for the drive with FileDriverRegister; 0 / 1.
int HostFileDriverRegister(int driveIndex, int writable);
// End of the File module's start; 0.
int HostFileInit();
// Pushes the bytes written through a host drive driver's handle to the disk (they survive a
// crash of the process or of the device once this returns 0); 0 / 1.
int HostFileSync(void* driverHandle);
// Creates one host folder; 0 / 1.
int HostFileMakeDir(const char* hostPath);
// Free bytes of the file system holding hostFolder; 0 on failure.
uint64_t HostFileFreeSpace(const char* hostFolder);
// Hook after the extra-drive settings are read; returns value.
int HostFileExtraDrivesDone(int value);

// A host handle pool record: a file descriptor for host files, or a memory file.
struct HostPoolRecord {
  void* base;
  int32_t size;
  int32_t position;
  int32_t fd;
};

// The pool of 33 host file records shared by host files and memory files; NULL when all are
// taken.
HostPoolRecord* HostFileHandlePoolTake();
void HostFileHandlePoolFree(HostPoolRecord* record);
