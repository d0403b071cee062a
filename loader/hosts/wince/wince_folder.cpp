// The data folder: the folder of the executable, in the system's narrow text.
#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "wince_api.h"

namespace {

enum : uint32_t { kModulePathUnits = 128, kFolderLimit = 127 };

}  // namespace

int HostCurrentFolder(char* out, uint32_t size) {
  if (!out || size == 0) return 1;
  out[0] = 0;
  wce::WCHAR path[kModulePathUnits];
  wce::DWORD units = wce::GetModuleFileNameW(nullptr, path, kModulePathUnits);
  if (units == 0) {
    ReportError("%s", "Can't find the program's folder: the system names no path for it");
    return 1;
  }
  // A path that fills the buffer was cut: its folder could be another one.
  char narrow[kModulePathUnits + 1];
  size_t bytes = units < kModulePathUnits ? wce::wcstombs(narrow, path, kModulePathUnits) : kModulePathUnits;
  if (bytes >= kModulePathUnits) {
    ReportError("Can't find the program's folder: its path is longer than %u characters", kModulePathUnits - 1);
    return 1;
  }
  narrow[bytes] = 0;
  uint32_t cut = 0;
  for (uint32_t i = 0; narrow[i]; ++i) {
    if (narrow[i] == '\\') cut = i;
  }
  narrow[cut] = 0;
  uint32_t limit = size - 1 < kFolderLimit ? size - 1 : kFolderLimit;
  if (cut > limit) {
    ReportError("Can't use the program's folder %s: it is longer than %u characters", narrow, limit);
    return 1;
  }
  for (uint32_t i = 0; i <= cut; ++i) out[i] = narrow[i];
  return 0;
}
