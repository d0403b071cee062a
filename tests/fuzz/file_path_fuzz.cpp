// Application paths mapped to host paths must never leave the drive's folder: whatever the
// input, a mapping that succeeds names the folder itself or something below it, without a
// parent step, once symbolic links are followed, and the normalised path fits its buffer.
// The folder holds "up", a link to "/"; "%R" in an input stands for the folder's own path
// without its leading slash, so that "up/%R/x" leads out through the link and back in.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/file_module.h"
#include "host/host_file.h"
// The device core is not part of this program; the fixture stands in for its record.
#include "../support/thread_state_fixture.h"

namespace {

std::string& Root();

// At exit the module stops and the scratch folder goes.
void TearDown() {
  FileStop();
  const std::string& root = Root();
  unlink((root + "/up").c_str());
  rmdir((root + "/Sub").c_str());
  rmdir(root.c_str());
}

std::string& Root() {
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/n7q_path_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    root = tmpl;
    mkdir((root + "/Sub").c_str(), 0755);
    symlink("/", (root + "/up").c_str());
    FileInit();
    FileDriveSetRoot(kDriveRam, root.c_str());
    FileDriveSetRoot(kDriveRom, root.c_str());
    atexit(TearDown);
  }
  return root;
}

bool HasParentComponent(const std::string& p) {
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Where a host path leads once its links are followed: the real path of its longest part
// that exists, with the rest (which holds no link and, checked before, no parent step)
// appended. Empty when an existing part does not resolve (a dangling or looping link).
std::string Resolved(const std::string& path) {
  std::string head = path, tail;
  for (;;) {
    char real[PATH_MAX];
    if (realpath(head.empty() ? "/" : head.c_str(), real)) return std::string(real) + tail;
    struct stat st;
    if (lstat(head.c_str(), &st) == 0) return std::string();
    size_t slash = head.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    tail = head.substr(slash) + tail;
    head.resize(slash);
  }
}

bool Inside(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = Root();
  static const std::string rootReal = Resolved(root);
  std::string path(reinterpret_cast<const char*>(data), size > 300 ? 300 : size);
  path = path.c_str();
  for (size_t at; (at = path.find("%R")) != std::string::npos;) path.replace(at, 2, root.substr(1));
  char checked[kFileHostPathSize];
  if (FilePathCheck(checked, path.c_str()) == 0 && std::string(checked).size() > kFileRawPathMax)
    abort();
  for (int drive : {kDriveRom, kDriveRam}) {
    char out[kFileHostPathSize];
    if (FileMapToHostPath(out, path.c_str(), drive, sizeof out, kFileErrorDevice) != 0) continue;
    std::string mapped = out;
    if (!Inside(mapped, root)) abort();
    if (HasParentComponent(mapped)) abort();
    if (!Inside(Resolved(mapped), rootReal)) abort();
  }
  return 0;
}
