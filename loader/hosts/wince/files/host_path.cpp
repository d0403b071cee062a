// Path roles of loader_wince: the system's separators, its case-blind names and what a path
// names; and the 16-bit form of a host path, which every file call takes.
#include "host/host_path.h"

#include "files/wince_path.h"

bool PathToWide(const char* path, wce::WCHAR* out, uint32_t units) {
  if (path && !path[0] && units >= 2) path = "\\";
  if (!path || wce::mbstowcs(nullptr, path, 0) >= units) return false;
  wce::mbstowcs(out, path, units);
  return true;
}

void HostPathToNative(char* path) {
  for (; *path; ++path)
    if (*path == '/') *path = '\\';
}

// The file system ignores letter case: nothing to resolve.
int HostPathResolveCaseInsensitive(char*) { return 0; }

// The system has files and folders only.
HostPathKind HostPathKindOf(const char* hostPath) {
  wce::WCHAR wide[kWidePathUnits];
  if (!PathToWide(hostPath, wide, kWidePathUnits)) return kHostPathUnknown;
  wce::DWORD attributes = wce::GetFileAttributesW(wide);
  if (attributes == wce::INVALID_FILE_ATTRIBUTES) return kHostPathUnknown;
  return attributes & wce::FILE_ATTRIBUTE_DIRECTORY ? kHostPathFolder : kHostPathFile;
}

// No links on the system, so no path leads out of its folder.
int HostPathInsideRoot(const char*, const char*) { return 1; }

// The layer keeps every path inside its own folder.
void HostPathSetRoot(const char*) {}
