// Helpers the File module's tests share: the File device's error triple, read and cleared,
// and host files written, read and looked for behind the module's back.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "error_state.h"
#include "files/file_module.h"

namespace n7q_test {

struct Err {
  int32_t code;
  int32_t level;
  bool operator==(const Err& o) const { return code == o.code && level == o.level; }
};

inline std::ostream& operator<<(std::ostream& os, const Err& e) {
  return os << "(1, " << e.code << ", " << e.level << ")";
}

// The File device's last error, cleared for the next step.
inline Err TakeError() {
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  Err e{rs->errorSlots[kFileErrorDevice].code, rs->errorSlots[kFileErrorDevice].level};
  rs->errorSlots[kFileErrorDevice] = {0, 0};
  return e;
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool HostExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace n7q_test
