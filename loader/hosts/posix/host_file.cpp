// The file roles over the POSIX file and directory calls: the primitives under the File
// module's folder driver and the host folders (the path roles are in host_path.cpp).

// 64-bit inode numbers and directory offsets must not make readdir and stat fail on a
// 32-bit program (they do under qemu-user and on large file systems).
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "clib/strings.h"
#include "host/host_file.h"
#include "host/host_upcalls.h"

namespace {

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
  int fd = open(host, flags | O_CLOEXEC, 0600);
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

void* HostFileOpenDir(const char* host) { return opendir(host); }

int32_t HostFileDirNext(void* dir, char* name, int32_t size) {
  for (;;) {
    struct dirent* e = readdir(static_cast<DIR*>(dir));
    if (!e) return 1;
    if (StrCompare(e->d_name, ".") == 0 || StrCompare(e->d_name, "..") == 0) continue;
    uint32_t cap = size > 0 && size < kFileNameSize ? static_cast<uint32_t>(size) : static_cast<uint32_t>(kFileNameSize);
    StrLCopy(name, e->d_name, cap);
    return 0;
  }
}

int32_t HostFileDirClose(void* dir) { return closedir(static_cast<DIR*>(dir)) != 0; }

int32_t HostFileWrite(const void* data, int32_t count, HostPoolRecord* rec) {
  ssize_t r;
  do r = write(rec->fd, data, static_cast<size_t>(count)); while (r < 0 && errno == EINTR);
  if (r < count) ReportErrno();
  return static_cast<int32_t>(r);
}

int HostFileRemove(const char* host) {
  if (remove(host) != 0) {
    ReportErrno();
    return 1;
  }
  return 0;
}

int HostFileRemoveDir(const char* host) {
  if (rmdir(host) != 0) {
    ReportErrno();
    return 1;
  }
  return 0;
}

int HostFileIsDir(const char* host) {
  struct stat st;
  return stat(host, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int HostFileTruncate(const char* host, int32_t length) {
  if (truncate(host, length) != 0) {
    ReportErrno();
    return 1;
  }
  return 0;
}

int64_t HostFileModTime(const char* host) {
  struct stat st;
  if (stat(host, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtime) * 1000;
}

int HostFileIsFile(const char* host) {
  struct stat st;
  return stat(host, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

// Nothing to hand over: every write went to the descriptor.
int HostFileFlush(HostPoolRecord*) { return 0; }

// Device and inode: the same for every path that reaches the file (letter case, raw:// host
// path, links).
int HostFileIdentity(const char* host, FileIdentity* out) {
  struct stat st;
  if (stat(host, &st) != 0) return 1;
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  return 0;
}

int HostFileRename(const char* from, const char* to) {
  if (rename(from, to) != 0) {
    ReportErrno();
    return 1;
  }
  return 0;
}

int64_t HostFileSize(const char* host) {
  struct stat st;
  if (stat(host, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t HostFileTotalSpace(const char* host) {
  struct statvfs vs;
  if (statvfs(host, &vs) != 0) return 0;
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
  if (mkdir(hostPath, 0770) != 0) {
    ReportErrno();
    return 1;
  }
  return 0;
}

uint64_t HostFileFreeSpace(const char* hostFolder) {
  struct statvfs vs;
  if (!hostFolder || statvfs(hostFolder, &vs) != 0) return 0;
  return static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
}
