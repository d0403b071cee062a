// Application paths mapped to host paths must never leave the drive's folder: whatever the
// input, a mapping that succeeds names the folder itself or something below it, without a
// parent step, and the normalised path fits its buffer.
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

std::string& Root() {
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/n7q_path_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    root = tmpl;
    mkdir((root + "/Sub").c_str(), 0755);
    symlink("/", (root + "/up").c_str());
    FileInit();
    HostDriveSetRoot("ram://", root.c_str());
    HostDriveSetRoot("rom://", root.c_str());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = Root();
  std::string path(reinterpret_cast<const char*>(data), size > 300 ? 300 : size);
  path = path.c_str();
  char checked[kFileHostPathSize];
  if (FilePathCheck(checked, path.c_str()) == 0 && std::string(checked).size() > kFileRawPathMax)
    abort();
  for (int drive : {kDriveRom, kDriveRam}) {
    char out[kFileHostPathSize];
    if (FileMapToHostPath(out, path.c_str(), drive, sizeof out, kFileErrorDevice) != 0) continue;
    std::string mapped = out;
    if (mapped.compare(0, root.size(), root) != 0) abort();
    if (mapped.size() > root.size() && mapped[root.size()] != '/') abort();
    if (HasParentComponent(mapped)) abort();
    if (mapped.compare(0, root.size() + 3, root + "/up") == 0 &&
        (mapped.size() == root.size() + 3 || mapped[root.size() + 3] == '/'))
      abort();
  }
  return 0;
}
