// Scratch folders for tests that need real files: made fresh under /tmp, removed with all
// they hold.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace n7q_test {

// Makes /tmp/<prefix>XXXXXX; empty when it could not be made.
inline std::string MakeTempFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  return mkdtemp(&pattern[0]) ? pattern : std::string();
}

// Removes path and everything below it; a link is removed, never followed. True when nothing
// is left.
inline bool RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  bool removed = true;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") removed = RemoveTree(path + "/" + name) && removed;
    }
    closedir(d);
  }
  return rmdir(path.c_str()) == 0 && removed;
}

}  // namespace n7q_test
