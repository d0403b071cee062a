// File module: one file API over drives (rom://, ram://, rst://, raw://, tmp://, two configured
// drives, application file systems and memory files), each reached through a FileDriver table.
//
// Handles are 1000-1031, or the address of the static record for opens that the runtime makes
// itself inside an internal call. All reads and writes of buffered handles go through one
// shared 512-byte buffer.
#pragma once

#include <stdint.h>

#include "error_state.h"
#include "module_state.h"
#include "host/host_file.h"
#include "host/host_upcalls.h"
#include "n7q_abi.h"

// The error codes, the open-mode bits, FileIdentity and HostPoolRecord are in
// host/host_file.h: the host's file primitives fill and report them.

// The drives.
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
// The fixed drives' prefixes by FileDrive id, the one table the File module reads.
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
  kFileDriveCount = 7,
  kFileUserSlotFirst = 7,
  kFileUserSlotCount = 4,
  kFileSlotCount = 11,
  kFileHandleBase = 1000,
  kFileHandleCount = 32,
  kFileListCount = 4,
  kFileBufferSize = 512,
  kFilePathMax = 127,       // application paths
  kFileRawPathMax = 4095,   // raw:// paths and host paths
};

// FileDriverFindFlags.
enum : uint32_t {
  kFindWrite = 0x1,
  kFindBuiltinOnly = 0x2,
  kFindParent = 0x4,
  kFindFolder = 0x10,
  kFindQuiet = 0x100,
  kFindNoCopy = 0x200,
};

// FileHandleRecord flags.
enum : uint32_t {
  kHandleText = 0x10,
  kHandleEof = 0x20,
  kHandleStatic = 0x40,
  kHandleUnbuffered = 0x80,
};

// The operations of a drive: the folder driver (every drive a host folder backs), memory files
// and the adaptor of each application file system. A NULL operation is not offered; a driver
// without write is read-only.
struct FileDriver {
  // (path, mode text, FileOpenMode bits) -> driver handle, NULL = failed
  void* (N7Q_APPCALL* open)(const char* path, const char* mode, uint32_t bits);
  // (buffer, count, handle) -> bytes read, 0 at the end
  int32_t (N7Q_APPCALL* read)(void* buffer, int32_t count, void* handle);
  // (handle, offset, whence 0/1/2) -> new position, -1 = failed
  int32_t (N7Q_APPCALL* seek)(void* handle, int32_t offset, int32_t whence);
  // (handle) -> 0 ok; the handle is gone either way
  int32_t (N7Q_APPCALL* close)(void* handle);
  // (folder path) -> folder handle, NULL = not a folder
  void* (N7Q_APPCALL* dirOpen)(const char* path);
  // (folder handle, name buffer, 128) -> 0 = a name was written, non-zero = no more
  int32_t (N7Q_APPCALL* dirNext)(void* dir, char* name, int32_t size);
  // (folder handle) -> 0 ok
  int32_t (N7Q_APPCALL* dirClose)(void* dir);
  // (bytes, count, handle) -> bytes written
  int32_t (N7Q_APPCALL* write)(const void* data, int32_t count, void* handle);
  // (path) -> 0 ok
  int32_t (N7Q_APPCALL* remove)(const char* path);
  // (path) -> 0 ok
  int32_t (N7Q_APPCALL* makeDir)(const char* path);
  // (path) -> 0 ok
  int32_t (N7Q_APPCALL* removeDir)(const char* path);
  // (path) -> low byte non-zero = folder
  int32_t (N7Q_APPCALL* isDir)(const char* path);
  // (path, length) -> 0 ok
  int32_t (N7Q_APPCALL* truncate)(const char* path, int32_t length);
  // (path) -> ms since 1970, -1 = failed
  int64_t (N7Q_APPCALL* modTime)(const char* path);
  // (path) -> low byte non-zero = file
  int32_t (N7Q_APPCALL* isFile)(const char* path);
  // (handle) -> 0 ok
  int32_t (N7Q_APPCALL* flush)(void* handle);
  // (from, to) -> 0 ok
  int32_t (N7Q_APPCALL* rename)(const char* from, const char* to);
  // (path) -> bytes, -1 = failed
  int64_t (N7Q_APPCALL* size)(const char* path);
  // (path) -> free bytes of the drive, 0 = failed
  int64_t (N7Q_APPCALL* freeSpace)(const char* path);
  // (path) -> all bytes of the drive, 0 = failed
  int64_t (N7Q_APPCALL* totalSpace)(const char* path);
  // (path, out) -> 0 when the path reaches an existing file, whose identity is written to out
  int32_t (N7Q_APPCALL* identity)(const char* path, FileIdentity* out);
};

struct FileDriverSlot {
  int32_t owner;     // drive index, or user slot number 0-3 for an application file system
  FileDriver ops;
  uint8_t viaGate;   // every operation goes through the application call gate
  uint8_t present;
};

struct FileHandleRecord {
  uint32_t flags;
  void* driverHandle;
  FileDriverSlot* driver;
  int32_t pushback;  // character kept by text-mode reading, -1 none
  uint8_t dirty;     // written since the driver's flush
  uint32_t pathHash;
  uint32_t openMode;
  FileIdentity identity;  // the file itself, when the driver can tell (identityKnown)
  uint8_t identityKnown;
  uint8_t writeFailed;    // a write-back failed since the last flush: flush or close reports it
  uint8_t writeBlocked;   // a write lost bytes: writes fail until the handle's next seek or flush
};

struct FileSharedBuffer {
  uint8_t data[kFileBufferSize];
  FileHandleRecord* owner;
  int32_t pos;       // owner's position inside the buffer
  int32_t size;      // valid bytes
  int32_t fetched;   // bytes read from the driver into the buffer
  uint8_t dirty;
  int32_t dirtyStart;  // written range [dirtyStart, dirtyEnd), written back alone
  int32_t dirtyEnd;
};

struct FileList {
  char* names;   // NUL-separated, ascending byte order, no duplicates, extra NUL at the end
  int32_t size;
  char* cursor;
};

// Application file system table (16 function words given by the application).
struct UserFileSystem {
  void* words[16];
};

struct FileModuleState {
  const char* hostFolder[kDriveFixedCount];  // NULL = absent
  char extraName[kDriveExtraCount][16];
  char extraFolder[kDriveExtraCount][128];
  char appFolder[128];
  FileHandleRecord staticRecord;
  uint8_t staticInUse;
  FileDriverSlot slots[kFileSlotCount];
  UserFileSystem userTables[kFileUserSlotCount];
  FileDriverSlot memorySlot;
  FileDriverSlot* current;        // the slot whose operation is being called
  FileSharedBuffer buffer;
  uint8_t handleInUse[kFileHandleCount];
  FileHandleRecord handles[kFileHandleCount];
  int32_t handleNext;
  uint8_t listInUse[kFileListCount];
  FileList lists[kFileListCount];
  int32_t listNext;
};

enum { kFileStateBlockId = kStateBlockFile };

// ---- Module ----
int FileInit();
void FileStop();
int FileIsStarted();
FileModuleState* FileState();

// ---- Drivers ----
// Installs a copy of table for drive index (userFlag 0), or in a free application slot
// (userFlag 1, index its table's number); 0 / 1.
int FileDriverRegister(const FileDriver* table, int userFlag, int index);
void FileDriverUnregister(int index);
int FileDriverDetach(int userFlag, int index);
// The slot whose operation is running (one driver implementation serves several drives);
// NULL outside a driver call.
FileDriverSlot* FileCurrentDriver();
FileDriverSlot* FileSlot(int index);
FileDriverSlot* FileMemorySlot();

// ---- Drives and paths ----
// Makes folder the host root of a fixed drive (a FileDrive below kDriveFixedCount) and
// registers the folder driver for it (rom:// read-only); folder NULL removes the root and
// driver. Other drive ids are ignored.
void FileDriveSetRoot(int drive, const char* folder);
// Registers the folder driver for a drive (the write side only when writable); 0 / 1.
int FileFolderDriverRegister(int drive, int writable);
// The drive a path names by its prefix, -1 without one or when that drive has no host folder.
int FileDriveIndex(const char* path);
// Maps an application path on drive to its host path in out; 0 / 1 with the error recorded
// for errorDevice.
int FileMapToHostPath(char* out, const char* path, int drive, uint32_t outSize,
                      uint32_t errorDevice);
int FilePathCheck(char* out, const char* path);
int FileSetAppFolder(const char* folder);
int FileResolveHostPath(char* out, const char* path, int mode, uint32_t outSize,
                        uint32_t errorDevice);
const char* FileDriveHostRoot(int index);
const char* FileDrivePrefix(int index);
FileDriverSlot* FileDriverFind(const char* path, uint32_t flags);
FileDriverSlot* FileDriverFindFor(const char* path, uint32_t flags, uint32_t errorDevice);
int FileExtraDrivesConfigure();
int OpenModeParse(const char* mode, uint32_t* bits, int* binary, int* builtinOnly);

// ---- Handles ----
// Returns a handle value (1000-1031 or the static record's address), 0 on failure.
uintptr_t FileOpenEx(const char* path, const char* mode, int hostPath);
// The record behind a handle value, NULL when it is not an open handle.
FileHandleRecord* FileRecordOf(uintptr_t handle);
int64_t FileSizeOfPath(const char* path, int hostPath);
int64_t FilePathQuery(const char* path, int property, int hostPath);

// ---- Buffer and records ----
void FileBufferFlush();
int32_t FileBufferedRead(void* out, int32_t n, FileHandleRecord* record);
int32_t FileBufferedWrite(const void* data, int32_t n, FileHandleRecord* record);
int FileSeekRecord(FileHandleRecord* record, int32_t offset, int32_t whence);
int32_t FileTellRecord(FileHandleRecord* record);
int32_t FileSizeRecord(FileHandleRecord* record);
// Hands the buffer back when record owns it and closes the driver handle (no record release).
void FileCloseRecordDriver(FileHandleRecord* record);
typedef void (*FileListVisitor)(const char* name, void* user);
int FileListEnumerate(const char* path, FileListVisitor visitor, void* user);

// ---- Host file records ----
// The pool of 33 host file records shared by host files and memory files; NULL when all are
// taken.
HostPoolRecord* FilePoolRecordTake();
void FilePoolRecordFree(HostPoolRecord* record);

// ---- Memory files ----
void MemFileDriverInstall();

// ---- Application interface (export slots) ----
N7Q_APPCALL uint32_t n7qFileOpen(const char* path, const char* mode);
N7Q_APPCALL uint32_t n7qFileOpenFromMemory(const void* buffer, int32_t size);
// Closes the handle whatever happens; 1 for a bad handle, or with (File, 12, 2) when bytes
// buffered for it were lost since its last flush.
N7Q_APPCALL int32_t n7qFileClose(uint32_t handle);
N7Q_APPCALL int32_t n7qFileCheckExists(const char* path);
N7Q_APPCALL int32_t n7qFileDelete(const char* path);
N7Q_APPCALL int32_t n7qFileDeleteDirectory(const char* path);
N7Q_APPCALL int32_t n7qFileMakeDirectory(const char* path);
// Cuts or extends a file, open or not; 1 with 4 (not found) or 1003 (read-only, or kept by
// another program).
N7Q_APPCALL int32_t n7qFileTruncate(const char* path, int32_t length);
N7Q_APPCALL int32_t n7qFileRename(const char* from, const char* to);
N7Q_APPCALL int64_t n7qFileGetModifiedTime(const char* path);
N7Q_APPCALL int64_t n7qFileGetPathInt(const char* path, int32_t property);
N7Q_APPCALL char* n7qFileGetPathString(const char* path, int32_t property, char* out,
                                       int32_t outSize);
N7Q_APPCALL int32_t n7qFileGetInt(int32_t property);
N7Q_APPCALL int64_t n7qFileGetDriveFreeSpace(int32_t drive);
N7Q_APPCALL int32_t n7qFileUnsupported();

N7Q_APPCALL int32_t n7qFileRead(void* buffer, int32_t itemSize, int32_t count, uint32_t handle);
// count when every byte was written, else 0 with (File, 12, 2), though some may have landed:
// every later write on the handle then fails until it seeks or flushes.
N7Q_APPCALL int32_t n7qFileWrite(const void* data, int32_t itemSize, int32_t count,
                                 uint32_t handle);
N7Q_APPCALL int32_t n7qFileGetChar(uint32_t handle);
N7Q_APPCALL int32_t n7qFilePutChar(int32_t character, uint32_t handle);
N7Q_APPCALL char* n7qFileReadString(char* buffer, int32_t n, uint32_t handle);
N7Q_APPCALL int32_t n7qFileEOF(uint32_t handle);
N7Q_APPCALL int32_t n7qFileSeek(uint32_t handle, int32_t offset, int32_t whence);
// -1 on failure, and for a position or size past 2 GiB.
N7Q_APPCALL int32_t n7qFileTell(uint32_t handle);
N7Q_APPCALL int32_t n7qFileGetSize(uint32_t handle);
// 1 for a bad handle, or with (File, 12, 2) when bytes were lost since the last flush (a
// write-back that failed, or the driver's own flush).
N7Q_APPCALL int32_t n7qFileFlush(uint32_t handle);
N7Q_APPCALL FileList* n7qFileListDirectory(const char* path);
N7Q_APPCALL int32_t n7qFileListNext(FileList* list, char* out, int32_t outSize);
N7Q_APPCALL int32_t n7qFileListClose(FileList* list);
