// Feeds arbitrary mode texts to the device C library's fopen over a file of its own folder.
// Exactly the binary modes open ("rb", "wb", "ab", each with '+' before or after the 'b'),
// every other text is refused with ERROR_INVALID_PARAMETER, and what an open does to the file
// is what its mode says: "r" keeps it, "w" empties it, "a" keeps it and writes at its end.
#include <ftw.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "wince_api.h"
#include "wince_control.h"

namespace {

std::string root;

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }
void RemoveRoot() { nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

void Once() {
  if (!root.empty()) return;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/stream_mode_fuzz_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  root = pattern;
  atexit(RemoveRoot);
  wce::WinceReset();
  wce::WinceSetRoot(root.c_str());
}

std::string HostText() {
  ::FILE* f = ::fopen((root + "/m.bin").c_str(), "rb");
  if (f == nullptr) return "<none>";
  char bytes[16];
  size_t n = ::fread(bytes, 1, sizeof bytes, f);
  ::fclose(f);
  return std::string(bytes, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Once();
  std::string mode(reinterpret_cast<const char*>(data), size < 8 ? size : 8);
  mode = mode.substr(0, mode.find('\0'));
  ::FILE* seed = ::fopen((root + "/m.bin").c_str(), "wb");
  if (seed == nullptr || ::fwrite("ab", 1, 2, seed) != 2 || ::fclose(seed) != 0) __builtin_trap();
  static const char* const kModes[] = {"rb", "r+b", "rb+", "wb", "w+b", "wb+", "ab", "a+b", "ab+"};
  bool valid = false;
  for (const char* m : kModes) valid |= mode == m;
  wce::SetLastError(0);
  wce::FILE* f = wce::fopen("\\m.bin", mode.c_str());
  if ((f != nullptr) != valid) __builtin_trap();
  if (f == nullptr) {
    if (wce::GetLastError() != wce::ERROR_INVALID_PARAMETER) __builtin_trap();
    return 0;
  }
  bool writes = mode[0] != 'r' || mode.find('+') != std::string::npos;
  if ((wce::fwrite("z", 1, 1, f) == 1) != writes) __builtin_trap();
  if (wce::fclose(f) != 0) __builtin_trap();
  std::string expected = mode[0] == 'r' ? (writes ? "zb" : "ab") : mode[0] == 'w' ? "z" : "abz";
  if (HostText() != expected) __builtin_trap();
  return 0;
}
