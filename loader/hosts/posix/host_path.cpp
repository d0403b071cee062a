// The path roles of the POSIX hosts: separators, names matched ignoring case, what a path
// names, and the root that host paths stay inside (resolved by the walk, path_walk.cpp).

// 64-bit inode numbers and directory offsets must not make readdir and stat fail on a
// 32-bit program (they do under qemu-user and on large file systems).
#define _FILE_OFFSET_BITS 64

#include "host/host_path.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clib/strings.h"
#include "host/host_file.h"
#include "path_walk.h"

namespace {

// Finds the entry of folder dir equal to name ignoring case and writes it over name (same
// length). 1 when found. An entry spelled exactly as asked wins over any that differs from it
// only in case, so twin.txt never reaches Twin.txt.
int MatchEntry(const char* dir, char* name) {
  int fd = open(dir[0] ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  char found[kWalkNameSize];
  int matched = WalkMatch(fd, name, found) && StrLen(found) == StrLen(name);
  close(fd);
  if (matched) MemCopy(name, found, StrLen(name));
  return matched;
}

int Exists(const char* path) {
  struct stat st;
  return stat(path[0] ? path : ".", &st) == 0;
}

}  // namespace

HostPathKind HostPathKindOf(const char* hostPath) {
  struct stat st;
  if (!hostPath || stat(hostPath, &st) != 0) return kHostPathUnknown;
  if (S_ISREG(st.st_mode)) return kHostPathFile;
  if (S_ISDIR(st.st_mode)) return kHostPathFolder;
  if (S_ISFIFO(st.st_mode)) return kHostPathFifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kHostPathDevice;
  if (S_ISSOCK(st.st_mode)) return kHostPathSocket;
  return kHostPathUnknown;
}

void HostPathToNative(char* path) {
  for (; *path; ++path)
    if (*path == '\\') *path = '/';
}

int HostPathResolveCaseInsensitive(char* path) {
  if (!path || !path[0]) return 0;
  char* slash = StrFindLastChar(path, '/');
  char* name = slash ? slash + 1 : path;
  if (!*name) return Exists(path) ? 1 : 0;
  uint32_t folderLen = slash ? static_cast<uint32_t>(slash - path) : 0;
  char folder[kFileHostPathSize];
  if (slash == path) StrLCopy(folder, "/", sizeof folder);
  else {
    MemCopy(folder, path, folderLen);
    folder[folderLen] = 0;
  }
  if (!Exists(folder)) {
    // Below the deepest folder that exists as written, every component is matched ignoring
    // case; the path changes only when all of them are found.
    char work[kFileHostPathSize];
    StrLCopy(work, folder, sizeof work);
    uint32_t n = StrLen(work);
    uint32_t start = work[0] == '/' ? 1 : 0;
    int scanning = 0;
    while (start < n) {
      uint32_t end = start;
      while (end < n && work[end] != '/') ++end;
      if (end > start) {
        char saved = work[end];
        work[end] = 0;
        if (!scanning && !Exists(work)) scanning = 1;
        if (scanning) {
          char dir[kFileHostPathSize];
          if (start == 0) StrLCopy(dir, ".", sizeof dir);
          else if (start == 1) StrLCopy(dir, "/", sizeof dir);
          else {
            MemCopy(dir, work, start - 1);
            dir[start - 1] = 0;
          }
          if (!MatchEntry(dir, work + start)) return 0;
        }
        work[end] = saved;
      }
      start = end + 1;
    }
    MemCopy(path, work, folderLen);
    StrLCopy(folder, work, sizeof folder);
  }
  return MatchEntry(folder, name);
}

void HostPathSetRoot(const char* root) { WalkSetRoot(root); }

int HostPathInsideRoot(const char* root, const char* hostPath) {
  // A folder that does not exist holds nothing, so nothing can lead out of it.
  struct stat st;
  if (!root || stat(root[0] ? root : ".", &st) != 0) return 1;
  const char* saved = WalkRoot();
  WalkSetRoot(root);
  WalkEnd end;
  int rc = WalkPath(hostPath, kWalkFollow, &end);
  WalkSetRoot(saved);
  // Folders not there yet hold nothing that could lead out.
  if (rc) return rc == ENOENT;
  WalkEndClose(&end);
  return 1;
}
