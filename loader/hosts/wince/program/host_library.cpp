// Shared-library roles of loader_wince over LoadLibraryW: names are widened into the system's
// 255 characters, and a longer one is refused, since cut short it would name another module.
#include "host/host_library.h"

#include "host/host_upcalls.h"
#include "wince_api.h"

namespace {

enum : uint32_t { kLibraryNameUnits = 256 };

bool Widen(const char* text, wce::WCHAR* out) {
  if (!text || wce::mbstowcs(nullptr, text, 0) >= kLibraryNameUnits) return false;
  wce::mbstowcs(out, text, kLibraryNameUnits);
  return true;
}

}  // namespace

void* HostLibraryOpen(const char* path) {
  wce::WCHAR wide[kLibraryNameUnits];
  if (!Widen(path, wide)) return nullptr;
  wce::HMODULE module = wce::LoadLibraryW(wide);
  if (!module && wce::GetLastError() == wce::ERROR_NOACCESS) {
    ReportError(
        "LoadLibrary on %s failed with an access violation. \nThis means that the module crashed in static "
        "initialisation code.(nSet the access violation exception to 'stop always' in Visual Studio to debug",
        path);
    DebugBreakIfAttached();
  }
  return module;
}

void* HostLibrarySymbol(void* handle, const char* name) {
  wce::WCHAR wide[kLibraryNameUnits];
  if (!Widen(name, wide)) return nullptr;
  return reinterpret_cast<void*>(wce::GetProcAddressW(static_cast<wce::HMODULE>(handle), wide));
}

int HostLibraryClose(void* handle) { return wce::FreeLibrary(static_cast<wce::HMODULE>(handle)) ? 0 : 1; }

// The system keeps no failure text for a library: the Library extension's error is empty.
const char* HostLibraryError() { return ""; }
