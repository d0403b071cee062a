// For benchmarks that time a loader over a data folder of many files.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace n7q_test {

// count empty files in dir, named save_<n>.dat; false when one could not be made.
inline bool MakeFiles(const std::string& dir, unsigned count) {
  char name[64];
  for (unsigned i = 0; i < count; ++i) {
    // Scrambled, so that the folder's own order is not the sorted one.
    snprintf(name, sizeof name, "/save_%08u.dat", (i * 2654435761u) % 100000000u);
    int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

}  // namespace n7q_test
