// Shared-library roles over the system's dynamic loader. The library an application (or the
// GL module) names is what gets loaded: its symbols are made global so that libraries loaded
// one after the other can use each other's.
#include "host/host_library.h"

#include "host/host_file.h"
#include "host/host_path.h"
#include "clib/strings.h"

#include <dlfcn.h>

namespace {

// The failure text of the last library call, fetched from the system only when a call was
// made since the last fetch (dlerror clears itself when read).
// Kept in our own buffer: the system's text lives only until its next dlerror call.
char last_error_text[512];
int library_call_since_fetch = 0;
// Set when a path did not fit the path buffer; no system call was made for it.
const char kPathTooLong[] = "library path too long";
const char* refused_text = nullptr;

}  // namespace

void* HostLibraryOpen(const char* path) {
  library_call_since_fetch = 1;
  refused_text = nullptr;
  if (!path) {
    refused_text = "no library path";
    return nullptr;
  }
  char hostPath[kFileHostPathSize];
  // A path cut short would open another library than the one named.
  if (StrLCopy(hostPath, path, sizeof hostPath) >= sizeof hostPath) {
    refused_text = kPathTooLong;
    return nullptr;
  }
  HostPathResolveCaseInsensitive(hostPath);
  return dlopen(hostPath, RTLD_NOW | RTLD_GLOBAL);
}

void* HostLibrarySymbol(void* handle, const char* name) {
  library_call_since_fetch = 1;
  refused_text = nullptr;
  return dlsym(handle, name);
}

int HostLibraryClose(void* handle) {
  library_call_since_fetch = 1;
  refused_text = nullptr;
  if (!handle) {
    refused_text = "no library handle";
    return 1;
  }
  return dlclose(handle) == 0 ? 0 : 1;
}

const char* HostLibraryError() {
  if (library_call_since_fetch) {
    library_call_since_fetch = 0;
    const char* text = refused_text ? refused_text : dlerror();
    if (text) StrLCopy(last_error_text, text, sizeof last_error_text);
  }
  return last_error_text;
}
