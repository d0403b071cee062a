// Scratch folders for tests that need real files: made fresh under /tmp, removed with all
// they hold.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace n7q_test {

// Makes /tmp/<prefix>XXXXXX; empty when it could not be made.
inline std::string MakeTempFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  return mkdtemp(&pattern[0]) ? pattern : std::string();
}

// Removes path and everything below it; a link is removed, never followed. True when nothing
// is left. Unlinking first needs no stat, and the 64-bit directory reader is used: without
// large-file support a 32-bit build fails on a large inode number (common under qemu-arm).
inline bool RemoveTree(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool removed = true;
  while (dirent64* e = readdir64(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") removed = RemoveTree(path + "/" + name) && removed;
  }
  closedir(d);
  return rmdir(path.c_str()) == 0 && removed;
}

}  // namespace n7q_test
