// File roles: the file primitives over host paths and host folders; and the File module's
// records and numbers that they fill and report.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "n7q_abi.h"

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

// Which file a path reaches: equal for every path that reaches the same file.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
};

// End of the File module's start. A host whose ram:// is a folder of its own from every start
// on writes that folder to ramFolder (size bytes); left empty, ram:// stays as it is. 0.
int HostFileInit(char* ramFolder, uint32_t size);
// Pushes the bytes written through a host file record to the disk (they survive a crash of
// the process or of the device once this returns 0); 0 / 1.
int HostFileSync(void* driverHandle);
// Creates one host folder; 0 / 1.
int HostFileMakeDir(const char* hostPath);
// Free bytes of the file system holding hostFolder; 0 on failure.
uint64_t HostFileFreeSpace(const char* hostFolder);
// Hook after the extra-drive settings are read; returns value.
int HostFileExtraDrivesDone(int value);

// A host file record of the File module's pool: a file descriptor (or stream) for host files,
// or a memory file.
struct HostPoolRecord {
  void* base;
  int32_t size;
  int32_t position;
  int32_t fd;
};

// The file primitives under every drive that a host folder backs (the File module maps the
// drive's paths to host paths and takes the records from its pool of host file records). A
// primitive reports its own File error on failure unless its line says otherwise.

// Opens the file by FileOpenMode bits into record; 0 / 1.
int HostFileOpen(HostPoolRecord* record, const char* hostPath, uint32_t bits);
// Bytes read, 0 at the end, negative on failure.
int32_t HostFileRead(void* buffer, int32_t count, HostPoolRecord* record);
// Bytes written.
int32_t HostFileWrite(const void* data, int32_t count, HostPoolRecord* record);
// whence 0 set / 1 current / 2 end -> new position, -1 = failed.
int32_t HostFileSeek(HostPoolRecord* record, int32_t offset, int32_t whence);
// Closes what the record holds; 0 / 1. The File module frees the record.
int HostFileClose(HostPoolRecord* record);
// Hands written bytes to the system; 0 / 1 (the handle then stays marked unflushed).
int HostFileFlush(HostPoolRecord* record);
// A listing of the folder, NULL when it is not one.
void* HostFileOpenDir(const char* hostPath);
// The next name (never "." or "..") into name, at most size bytes with the terminator;
// 0 = a name was written, 1 = no more.
int32_t HostFileDirNext(void* listing, char* name, int32_t size);
int32_t HostFileDirClose(void* listing);  // 0 / 1
int HostFileRemove(const char* hostPath);     // 0 / 1
int HostFileRemoveDir(const char* hostPath);  // 0 / 1
int HostFileIsDir(const char* hostPath);      // 1 / 0, no error
int HostFileIsFile(const char* hostPath);     // 1 / 0, no error
int HostFileTruncate(const char* hostPath, int32_t length);  // 0 / 1
int64_t HostFileModTime(const char* hostPath);  // ms since 1970 UTC, -1 = failed
int HostFileRename(const char* from, const char* to);  // 0 / 1
int64_t HostFileSize(const char* hostPath);     // bytes, -1 = failed
int64_t HostFileTotalSpace(const char* hostPath);  // bytes, 0 = failed
// The file's identity (equal for every path that reaches it); 0 / 1, no error.
int HostFileIdentity(const char* hostPath, FileIdentity* out);
