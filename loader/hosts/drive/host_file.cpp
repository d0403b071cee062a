// The host drive driver's slot layer: one FileDriver for every drive backed by a host folder
// and the pool of host file records (the drive roots are host_drive.cpp's). Each slot maps its
// application path to the host path of the drive being called and hands the work to the
// host's file primitive (drive_fs.h).

#include "host/host_file.h"

#include "clib/strings.h"
#include "host/host_upcalls.h"
#include "drive_fs.h"

namespace {

// Path slots first run MapPath, which asks the file layer which drive is being called and builds
// the host path in a stack buffer; handle slots pass the pool record straight on. Opening a file
// takes a record from the pool and gives it out as the handle, and closing it puts the record
// back, so at most 33 records are out at once. HostFileDriverRegister ties the slots into one
// table per drive and leaves the writing ones null for a drive that is not writable.
enum { kPoolSize = 33 };

// A record is free while its inUse byte is 0, so the zeroed static starts with all free. The next
// field is where the following search begins, and stays within 0 to 32.
struct HostHandlePool {
  HostPoolRecord records[kPoolSize];
  uint8_t inUse[kPoolSize];
  int32_t next;
};

HostHandlePool pool;

int StartsWithNoCase(const char* text, const char* prefix) {
  uint32_t n = StrLen(prefix);
  return StrNICompare(text, prefix, n) == 0;
}

// Maps an application path to the host path for the drive whose slot is being called.
int MapPath(const char* path, char* out) {
  int32_t owner;
  // A return of 1 means out must not be read: there is no current owner, the path is null, or it
  // does not fit this drive.
  if (FileCurrentDriverOwner(&owner) != 0 || !path) return 1;
  if (owner == kDriveRaw) {
    // The raw drive takes the rest of the path as the host path itself, with or without its
    // prefix. The skip is a fixed length, so the raw prefix must be exactly that long.
    const char* rest = StartsWithNoCase(path, kDrivePrefix[kDriveRaw]) ? path + kDrivePrefixLength : path;
    // An overlong path is refused, since StrLCopy would cut it short and name a different file; >=
    // keeps room for the terminator.
    if (StrLen(rest) >= kFileHostPathSize) return 1;
    StrLCopy(out, rest, kFileHostPathSize);
    return 0;
  }
  int drive = FileDriveIndex(path);
  int prefixLess = StrFind(path, "://") == nullptr;
  // A path without "://" belongs to whichever fixed drive is being called, while a prefixed one
  // must name that same drive.
  if ((prefixLess && owner >= 0 && owner < kDriveFixedCount) || drive == owner)
    return FileMapToHostPath(out, path, owner, kFileHostPathSize, kFileErrorDevice);
  return 1;
}

HostPoolRecord* RecordOf(void* handle) { return static_cast<HostPoolRecord*>(handle); }

// Only bits reaches the primitive; mode is ignored. Mapping comes before the pool, so a bad path
// has no record to give back.
N7Q_APPCALL void* HostDrvOpen(const char* path, const char* mode, uint32_t bits) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return nullptr;
  HostPoolRecord* rec = HostFileHandlePoolTake();
  if (!rec) return nullptr;
  if (DriveFsOpen(rec, host, bits) != 0) {
    // Without this, each failed open would use up one of the 33 records for good.
    HostFileHandlePoolFree(rec);
    return nullptr;
  }
  return rec;
}

N7Q_APPCALL int32_t HostDrvRead(void* buffer, int32_t count, void* handle) {
  return DriveFsRead(buffer, count, RecordOf(handle));
}

N7Q_APPCALL int32_t HostDrvSeek(void* handle, int32_t offset, int32_t whence) {
  return DriveFsSeek(RecordOf(handle), offset, whence);
}

N7Q_APPCALL int32_t HostDrvClose(void* handle) {
  // The close must come first, because freeing the record zeroes what the primitive needs to close
  // the file.
  DriveFsClose(RecordOf(handle));
  HostFileHandlePoolFree(RecordOf(handle));
  return 0;
}

N7Q_APPCALL void* HostDrvDirOpen(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return nullptr;
  // Directory handles come from the primitive and take no record from the file pool.
  return DriveFsOpenDir(host);
}

N7Q_APPCALL int32_t HostDrvDirNext(void* dir, char* name, int32_t size) {
  return DriveFsDirNext(dir, name, size);
}

N7Q_APPCALL int32_t HostDrvDirClose(void* dir) { return DriveFsDirClose(dir); }

N7Q_APPCALL int32_t HostDrvWrite(const void* data, int32_t count, void* handle) {
  return DriveFsWrite(data, count, RecordOf(handle));
}

N7Q_APPCALL int32_t HostDrvRemove(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 1;
  return DriveFsRemove(host);
}

N7Q_APPCALL int32_t HostDrvMakeDir(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 1;
  return HostFileMakeDir(host);
}

N7Q_APPCALL int32_t HostDrvRemoveDir(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 1;
  return DriveFsRemoveDir(host);
}

N7Q_APPCALL int32_t HostDrvIsDir(const char* path) {
  char host[kFileHostPathSize];
  // Here 0 means "no", so an unmapped path is simply not a directory; the slots that act on a path
  // return 1 instead.
  if (MapPath(path, host)) return 0;
  return DriveFsIsDir(host);
}

N7Q_APPCALL int32_t HostDrvTruncate(const char* path, int32_t length) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 1;
  return DriveFsTruncate(host, length);
}

N7Q_APPCALL int64_t HostDrvModTime(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return -1;
  return DriveFsModTime(host);
}

N7Q_APPCALL int32_t HostDrvIsFile(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 0;
  return DriveFsIsFile(host);
}

N7Q_APPCALL int32_t HostDrvFlush(void* handle) { return DriveFsFlush(RecordOf(handle)); }

N7Q_APPCALL int32_t HostDrvIdentity(const char* path, FileIdentity* out) {
  char host[kFileHostPathSize];
  if (!out || MapPath(path, host)) return 1;
  return DriveFsIdentity(host, out);
}

N7Q_APPCALL int32_t HostDrvRename(const char* from, const char* to) {
  char a[kFileHostPathSize], b[kFileHostPathSize];
  // Both names are mapped for the drive being called, so on a drive other than raw a target with
  // another drive's prefix is refused.
  if (MapPath(from, a) || MapPath(to, b)) return 1;
  return DriveFsRename(a, b);
}

N7Q_APPCALL int64_t HostDrvSize(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 0;
  return DriveFsSize(host);
}

N7Q_APPCALL int64_t HostDrvFreeSpace(const char* path) {
  int32_t owner;
  // The ROM drive reports no free space. The owner test catches paths without a prefix, and the
  // prefix test catches ROM paths that arrive through another drive.
  if ((FileCurrentDriverOwner(&owner) == 0 && owner == kDriveRom) || StartsWithNoCase(path, kDrivePrefix[kDriveRom])) return 0;
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 0;
  return static_cast<int64_t>(HostFileFreeSpace(host));
}

N7Q_APPCALL int64_t HostDrvTotalSpace(const char* path) {
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 0;
  return DriveFsTotalSpace(host);
}

}  // namespace

HostPoolRecord* HostFileHandlePoolTake() {
  for (int k = 0; k < kPoolSize; ++k) {
    // The search starts after the last record taken and wraps: with next at 32 and that record
    // busy, k = 1 gives (32 + 1) % 33 = 0, and next becomes 1. Null is returned once all 33 are
    // busy.
    int i = (pool.next + k) % kPoolSize;
    if (pool.inUse[i]) continue;
    pool.inUse[i] = 1;
    pool.next = (i + 1) % kPoolSize;
    MemZero(&pool.records[i], sizeof(HostPoolRecord));
    return &pool.records[i];
  }
  return nullptr;
}

void HostFileHandlePoolFree(HostPoolRecord* record) {
  int i = static_cast<int>(record - pool.records);
  // A pointer whose index falls outside the pool is ignored, so inUse is not written out of
  // bounds.
  if (i < 0 || i >= kPoolSize) return;
  MemZero(record, sizeof *record);
  pool.inUse[i] = 0;
}

int HostFileDriverRegister(int driveIndex, int writable) {
  FileDriver d;
  // Slots not assigned below stay null, which is how a read-only drive shows that it has no write,
  // remove or rename.
  MemZero(&d, sizeof d);
  d.open = HostDrvOpen;
  d.read = HostDrvRead;
  d.seek = HostDrvSeek;
  d.close = HostDrvClose;
  d.dirOpen = HostDrvDirOpen;
  d.dirNext = HostDrvDirNext;
  d.dirClose = HostDrvDirClose;
  d.isDir = HostDrvIsDir;
  d.modTime = HostDrvModTime;
  d.isFile = HostDrvIsFile;
  d.size = HostDrvSize;
  d.freeSpace = HostDrvFreeSpace;
  d.totalSpace = HostDrvTotalSpace;
  d.identity = HostDrvIdentity;
  if (writable) {
    d.write = HostDrvWrite;
    d.remove = HostDrvRemove;
    d.makeDir = HostDrvMakeDir;
    d.removeDir = HostDrvRemoveDir;
    d.truncate = HostDrvTruncate;
    d.flush = HostDrvFlush;
    d.rename = HostDrvRename;
  }
  return FileDriverRegister(&d, 0, driveIndex);
}
