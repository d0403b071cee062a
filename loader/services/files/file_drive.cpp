// The folder driver: one FileDriver for every drive backed by a host folder, the drives' roots
// and the pool of host file records. Each operation maps its application path to the host
// path of the drive being called and hands the work to the host's file primitive
// (host/host_file.h).
#include "files/file_internal.h"
#include "host/host_file.h"
#include "host/host_path.h"

namespace {

enum { kPoolSize = 33 };

struct RecordPool {
  HostPoolRecord records[kPoolSize];
  uint8_t inUse[kPoolSize];
  int32_t next;
};

RecordPool pool;

// One operation's primitives stay inside the called drive's folder; after it, host paths are
// taken as given again.
struct DriveRootScope {
  DriveRootScope() = default;
  DriveRootScope(const DriveRootScope&) = delete;
  ~DriveRootScope() { HostPathSetRoot(nullptr); }
};

// Maps an application path to the host path for the drive whose slot is being called, and
// keeps the primitives inside that drive's folder (raw:// paths are the host's own).
int MapPath(const char* path, char* out) {
  HostPathSetRoot(nullptr);
  FileDriverSlot* slot = FileCurrentDriver();
  if (!slot || !path) return 1;
  int32_t owner = slot->owner;
  if (owner == kDriveRaw) {
    const char* rest = StartsWithNoCase(path, kDrivePrefix[kDriveRaw]) ? path + kDrivePrefixLength : path;
    if (StrLen(rest) >= kFileHostPathSize) return 1;
    StrLCopy(out, rest, kFileHostPathSize);
    return 0;
  }
  int drive = FileDriveIndex(path);
  int prefixLess = StrFind(path, "://") == nullptr;
  if (!(prefixLess && owner >= 0 && owner < kDriveFixedCount) && drive != owner) return 1;
  if (FileJoinHostPath(out, path, owner, kFileHostPathSize, kFileErrorDevice)) return 1;
  HostPathSetRoot(FileDriveHostRoot(owner));
  return 0;
}

HostPoolRecord* RecordOf(void* handle) { return static_cast<HostPoolRecord*>(handle); }

// An operation on one path: the primitive on the drive's host path, failure when the path does
// not map to it.
template <auto Primitive, auto failure>
N7Q_APPCALL decltype(failure) OnPath(const char* path) {
  DriveRootScope scope;
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return failure;
  return Primitive(host);
}

N7Q_APPCALL void* FolderOpen(const char* path, const char* mode, uint32_t bits) {
  DriveRootScope scope;
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return nullptr;
  HostPoolRecord* rec = FilePoolRecordTake();
  if (!rec) return nullptr;
  if (HostFileOpen(rec, host, bits) != 0) {
    FilePoolRecordFree(rec);
    return nullptr;
  }
  return rec;
}

N7Q_APPCALL int32_t FolderRead(void* buffer, int32_t count, void* handle) {
  return HostFileRead(buffer, count, RecordOf(handle));
}

N7Q_APPCALL int32_t FolderSeek(void* handle, int32_t offset, int32_t whence) {
  return HostFileSeek(RecordOf(handle), offset, whence);
}

N7Q_APPCALL int32_t FolderClose(void* handle) {
  HostFileClose(RecordOf(handle));
  FilePoolRecordFree(RecordOf(handle));
  return 0;
}

N7Q_APPCALL int32_t FolderDirNext(void* dir, char* name, int32_t size) {
  return HostFileDirNext(dir, name, size);
}

N7Q_APPCALL int32_t FolderDirClose(void* dir) { return HostFileDirClose(dir); }

N7Q_APPCALL int32_t FolderWrite(const void* data, int32_t count, void* handle) {
  return HostFileWrite(data, count, RecordOf(handle));
}

N7Q_APPCALL int32_t FolderTruncate(const char* path, int32_t length) {
  DriveRootScope scope;
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 1;
  return HostFileTruncate(host, length);
}

N7Q_APPCALL int32_t FolderFlush(void* handle) { return HostFileFlush(RecordOf(handle)); }

N7Q_APPCALL int32_t FolderIdentity(const char* path, FileIdentity* out) {
  DriveRootScope scope;
  char host[kFileHostPathSize];
  if (!out || MapPath(path, host)) return 1;
  return HostFileIdentity(host, out);
}

N7Q_APPCALL int32_t FolderRename(const char* from, const char* to) {
  DriveRootScope scope;
  char a[kFileHostPathSize], b[kFileHostPathSize];
  if (MapPath(from, a) || MapPath(to, b)) return 1;
  return HostFileRename(a, b);
}

N7Q_APPCALL int64_t FolderFreeSpace(const char* path) {
  DriveRootScope scope;
  FileDriverSlot* slot = FileCurrentDriver();
  if ((slot && slot->owner == kDriveRom) || StartsWithNoCase(path, kDrivePrefix[kDriveRom])) return 0;
  char host[kFileHostPathSize];
  if (MapPath(path, host)) return 0;
  return static_cast<int64_t>(HostFileFreeSpace(host));
}

}  // namespace

HostPoolRecord* FilePoolRecordTake() {
  for (int k = 0; k < kPoolSize; ++k) {
    int i = (pool.next + k) % kPoolSize;
    if (pool.inUse[i]) continue;
    pool.inUse[i] = 1;
    pool.next = (i + 1) % kPoolSize;
    MemZero(&pool.records[i], sizeof(HostPoolRecord));
    return &pool.records[i];
  }
  return nullptr;
}

void FilePoolRecordFree(HostPoolRecord* record) {
  int i = static_cast<int>(record - pool.records);
  if (i < 0 || i >= kPoolSize) return;
  MemZero(record, sizeof *record);
  pool.inUse[i] = 0;
}

int FileFolderDriverRegister(int drive, int writable) {
  FileDriver d;
  MemZero(&d, sizeof d);
  d.open = FolderOpen;
  d.read = FolderRead;
  d.seek = FolderSeek;
  d.close = FolderClose;
  d.dirOpen = OnPath<HostFileOpenDir, static_cast<void*>(nullptr)>;
  d.dirNext = FolderDirNext;
  d.dirClose = FolderDirClose;
  d.isDir = OnPath<HostFileIsDir, int32_t{0}>;
  d.modTime = OnPath<HostFileModTime, int64_t{-1}>;
  d.isFile = OnPath<HostFileIsFile, int32_t{0}>;
  d.size = OnPath<HostFileSize, int64_t{0}>;
  d.freeSpace = FolderFreeSpace;
  d.totalSpace = OnPath<HostFileTotalSpace, int64_t{0}>;
  d.identity = FolderIdentity;
  if (writable) {
    d.write = FolderWrite;
    d.remove = OnPath<HostFileRemove, int32_t{1}>;
    d.makeDir = OnPath<HostFileMakeDir, int32_t{1}>;
    d.removeDir = OnPath<HostFileRemoveDir, int32_t{1}>;
    d.truncate = FolderTruncate;
    d.flush = FolderFlush;
    d.rename = FolderRename;
  }
  return FileDriverRegister(&d, 0, drive);
}

void FileDriveSetRoot(int drive, const char* folder) {
  if (drive < 0 || drive >= kDriveFixedCount) return;
  if (!folder) {
    FileDriverUnregister(drive);
    file_state.hostFolder[drive] = nullptr;
    return;
  }
  // The caller's text may not outlive the call: keep a copy for as long as the drive is set.
  static char roots[kDriveFixedCount][kFileHostPathSize];
  StrLCopy(roots[drive], folder, sizeof(roots[drive]));
  file_state.hostFolder[drive] = roots[drive];
  FileFolderDriverRegister(drive, drive != kDriveRom);
}
