// The file roles over the POSIX file and directory calls: the primitives under the File
// module's folder driver and the host folders (the path roles are in host_path.cpp). Each
// primitive resolves its path with the walk (path_walk.h) and acts on what the walk found,
// through the descriptor of the folder that holds it.

// 64-bit inode numbers and directory offsets must not make readdir and stat fail on a
// 32-bit program (they do under qemu-user and on large file systems).
#define _FILE_OFFSET_BITS 64

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "clib/strings.h"
#include "host/host_file.h"
#include "host/host_upcalls.h"
#include "path_walk.h"

namespace {

// Walks of one operation whose last part was swapped for a link meanwhile.
enum { kSwapRetries = 8 };

// errno values 2-39 that have a closer File error; every other value gives 9.
int32_t ErrnoCode(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return kFileErrNotFound;
    case EEXIST: return kFileErrExists;
    case ENOTEMPTY: return kFileErrNotEmpty;
    case EACCES: return kFileErrAccessDenied;
    default: return kFileErrSlotAbsent;
  }
}

void ReportErrno() { SetError(kFileErrorDevice, ErrnoCode(errno), kErrorLevelRejected); }

// The walk of host; 0, else 1 with errno set (reported unless quiet).
int Walk(const char* host, WalkLast last, WalkEnd* end, int report = 1) {
  int rc = WalkPath(host, last, end);
  if (!rc) return 0;
  // A path that leads out of the drive's folder names nothing there.
  errno = rc == EXDEV ? ENOENT : rc;
  if (report) ReportErrno();
  return 1;
}

// The entry host leads to, followed through links; 0 when there is none.
int StatOf(const char* host, struct stat* st) {
  WalkEnd end;
  if (Walk(host, kWalkFollow, &end, 0)) return 0;
  int exists = end.exists;
  if (exists) *st = end.st;
  WalkEndClose(&end);
  return exists;
}

// An existing entry's descriptor, opened through the folder that holds it; -1 with errno.
int OpenExisting(const char* host, int flags) {
  for (int attempt = 0; attempt < kSwapRetries; ++attempt) {
    WalkEnd end;
    if (Walk(host, kWalkFollow, &end, 0)) return -1;
    if (!end.exists) {
      WalkEndClose(&end);
      errno = ENOENT;
      return -1;
    }
    int fd = openat(end.dir, end.leaf, flags | O_CLOEXEC | (end.confined ? O_NOFOLLOW : 0));
    int e = errno;
    WalkEndClose(&end);
    if (fd >= 0 || !end.confined || e != ELOOP) {
      errno = e;
      return fd;
    }
  }
  errno = ELOOP;
  return -1;
}

// A change of the entry itself (no link followed) in the folder that holds it, which the
// folder's name set follows: unlinkat, mkdirat.
template <typename Act>
int ChangeEntry(const char* host, WalkChangeKind kind, int mustExist, Act act) {
  WalkEnd end;
  if (Walk(host, kWalkKeep, &end)) return 1;
  if (mustExist && !end.exists) {
    WalkEndClose(&end);
    errno = ENOENT;
    ReportErrno();
    return 1;
  }
  WalkChange change;
  WalkChangeBegin(end, &change);
  int failed = act(end) != 0;
  int e = errno;
  WalkChangeEnd(change, !failed, kind, end.leaf);
  WalkEndClose(&end);
  if (failed) {
    errno = e;
    ReportErrno();
  }
  return failed;
}

}  // namespace

int HostFileOpen(HostPoolRecord* rec, const char* host, uint32_t bits) {
  int flags;
  switch (bits) {
    case kOpenModeW: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case kOpenModeRPlus: flags = O_RDWR; break;
    case kOpenModeWPlus: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case kOpenModeA: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case kOpenModeAPlus: flags = O_RDWR | O_CREAT | O_APPEND; break;
    default: flags = O_RDONLY; break;
  }
  int fd = -1;
  // A name swapped for a link between the walk and the open is walked again; a name made a
  // link in its place is never created through.
  for (int attempt = 0; fd < 0 && attempt < kSwapRetries; ++attempt) {
    WalkEnd end;
    if (Walk(host, kWalkFollow, &end)) return 1;
    if (!end.exists && !(flags & O_CREAT)) {
      WalkEndClose(&end);
      errno = ENOENT;
      break;
    }
    WalkChange change;
    if (!end.exists) WalkChangeBegin(end, &change);
    fd = openat(end.dir, end.leaf, flags | O_CLOEXEC | (end.confined ? O_NOFOLLOW : 0), 0600);
    int e = errno;
    if (!end.exists) WalkChangeEnd(change, fd >= 0, kWalkAdded, end.leaf);
    WalkEndClose(&end);
    errno = e;
    if (fd < 0 && !(end.confined && e == ELOOP)) break;
  }
  if (fd < 0) {
    ReportErrno();
    return 1;
  }
  rec->fd = fd;
  return 0;
}

int32_t HostFileRead(void* buffer, int32_t count, HostPoolRecord* rec) {
  ssize_t r;
  do r = read(rec->fd, buffer, static_cast<size_t>(count)); while (r < 0 && errno == EINTR);
  if (r < 0) ReportErrno();
  return static_cast<int32_t>(r);
}

int32_t HostFileSeek(HostPoolRecord* rec, int32_t offset, int32_t whence) {
  int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
  off_t r = lseek(rec->fd, offset, w);
  if (r == -1) ReportErrno();
  // Positions beyond 2 GiB do not fit the interface.
  if (r > 0x7fffffff) return -1;
  return static_cast<int32_t>(r);
}

int HostFileClose(HostPoolRecord* rec) {
  if (close(rec->fd) != 0) {
    ReportErrno();
    return 1;
  }
  return 0;
}

void* HostFileOpenDir(const char* host) {
  int fd = OpenExisting(host, O_RDONLY | O_DIRECTORY);
  return fd < 0 ? nullptr : WalkListOpen(fd, host);
}

int32_t HostFileDirNext(void* dir, char* name, int32_t size) {
  uint32_t cap = size > 0 && size < kFileNameSize ? static_cast<uint32_t>(size) : static_cast<uint32_t>(kFileNameSize);
  return WalkListNext(dir, name, cap);
}

int32_t HostFileDirClose(void* dir) { return WalkListClose(dir); }

int32_t HostFileWrite(const void* data, int32_t count, HostPoolRecord* rec) {
  ssize_t r;
  do r = write(rec->fd, data, static_cast<size_t>(count)); while (r < 0 && errno == EINTR);
  if (r < count) ReportErrno();
  return static_cast<int32_t>(r);
}

// As remove(): a folder is removed as rmdir removes it.
int HostFileRemove(const char* host) {
  return ChangeEntry(host, kWalkRemoved, 1, [](const WalkEnd& end) {
    return unlinkat(end.dir, end.leaf, S_ISDIR(end.st.st_mode) ? AT_REMOVEDIR : 0);
  });
}

int HostFileRemoveDir(const char* host) {
  return ChangeEntry(host, kWalkRemoved, 1,
                     [](const WalkEnd& end) { return unlinkat(end.dir, end.leaf, AT_REMOVEDIR); });
}

int HostFileIsDir(const char* host) {
  struct stat st;
  return StatOf(host, &st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

int HostFileTruncate(const char* host, int32_t length) {
  int fd = OpenExisting(host, O_WRONLY | O_NONBLOCK);
  int failed = fd < 0 || ftruncate(fd, length) != 0;
  if (failed) ReportErrno();
  if (fd >= 0) close(fd);
  return failed;
}

int64_t HostFileModTime(const char* host) {
  struct stat st;
  if (!StatOf(host, &st)) return -1;
  return static_cast<int64_t>(st.st_mtime) * 1000;
}

int HostFileIsFile(const char* host) {
  struct stat st;
  return StatOf(host, &st) && S_ISREG(st.st_mode) ? 1 : 0;
}

// Nothing to hand over: every write went to the descriptor.
int HostFileFlush(HostPoolRecord*) { return 0; }

// Device and inode: the same for every path that reaches the file (letter case, raw:// host
// path, links).
int HostFileIdentity(const char* host, FileIdentity* out) {
  struct stat st;
  if (!StatOf(host, &st)) return 1;
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  return 0;
}

int HostFileRename(const char* from, const char* to) {
  WalkEnd a, b;
  if (Walk(from, kWalkKeep, &a)) return 1;
  if (Walk(to, kWalkKeep, &b)) {
    WalkEndClose(&a);
    return 1;
  }
  WalkChange fromChange, toChange;
  WalkChangeBegin(a, &fromChange);
  WalkChangeBegin(b, &toChange);
  int failed = renameat(a.dir, a.leaf, b.dir, b.leaf) != 0;
  int e = errno;
  // Within one folder the two changes meet in one set: the removal first.
  WalkChangeEnd(fromChange, !failed, kWalkRemoved, a.leaf);
  if (!failed && !fromChange.known) toChange.known = 0;
  WalkChangeEnd(toChange, !failed, kWalkAdded, b.leaf);
  WalkEndClose(&a);
  WalkEndClose(&b);
  if (failed) {
    errno = e;
    ReportErrno();
  }
  return failed;
}

int64_t HostFileSize(const char* host) {
  struct stat st;
  if (!StatOf(host, &st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

namespace {

// The file system that holds what host names (its folder, for a name not there yet).
int SpaceOf(const char* host, struct statvfs* vs) {
  WalkEnd end;
  if (!host || Walk(host, kWalkFollow, &end, 0)) return 1;
  int rc;
  if (!end.confined) {
    rc = statvfs(end.leaf[0] ? end.leaf : ".", vs);
  } else {
    int fd = end.exists ? openat(end.dir, end.leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    rc = fstatvfs(fd >= 0 ? fd : end.dir, vs);
    if (fd >= 0) close(fd);
  }
  WalkEndClose(&end);
  return rc != 0;
}

}  // namespace

int64_t HostFileTotalSpace(const char* host) {
  struct statvfs vs;
  if (SpaceOf(host, &vs)) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize);
}

// ram:// is whatever the start-up makes it.
int HostFileInit(char*, uint32_t) { return 0; }

int HostFileExtraDrivesDone(int value) { return value; }

int HostFileSync(void* driverHandle) {
  HostPoolRecord* rec = static_cast<HostPoolRecord*>(driverHandle);
  if (!rec || rec->fd < 0) return 1;
  int r;
  do r = fsync(rec->fd); while (r != 0 && errno == EINTR);
  if (r != 0) {
    ReportErrno();
    return 1;
  }
  return 0;
}

int HostFileMakeDir(const char* hostPath) {
  return ChangeEntry(hostPath, kWalkAdded, 0,
                     [](const WalkEnd& end) { return mkdirat(end.dir, end.leaf, 0770); });
}

uint64_t HostFileFreeSpace(const char* hostFolder) {
  struct statvfs vs;
  if (SpaceOf(hostFolder, &vs)) return 0;
  return static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
}
