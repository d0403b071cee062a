// The built-in extensions that live in the Ext module: libraries, the debug heap, the
// desktop opener.
#include "ext/extension_builtins.h"

#include "device/device_module.h"
#include "ext/extension_registry.h"
#include "host/host_library.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "memory/memory.h"

namespace {

template <typename F>
uintptr_t Entry(F* function) {
  return reinterpret_cast<uintptr_t>(function);
}

enum : int32_t { kDebugHeapDefaultSize = 0x100000 };

}  // namespace

// ---- Libraries ----
N7Q_APPCALL void* LibraryLoad(const char* path) { return HostLibraryOpen(path); }
N7Q_APPCALL int32_t LibraryFree(void* handle) { return HostLibraryClose(handle); }
N7Q_APPCALL const char* LibraryGetError() { return HostLibraryError(); }
N7Q_APPCALL void* LibraryGetSymbol(void* handle, const char* name) { return HostLibrarySymbol(handle, name); }

const uintptr_t kLibraryExtTable[] = {Entry(&LibraryLoad), Entry(&LibraryFree), Entry(&LibraryGetError),
                                      Entry(&LibraryGetSymbol)};
const uint32_t kLibraryExtTableBytes = sizeof(kLibraryExtTable);

// ---- Debug heap ----
N7Q_APPCALL int32_t DebugHeapGetSize() { return ConfigGetIntDefault("MemSizeDebugDevice", kDebugHeapDefaultSize); }

N7Q_APPCALL void* DebugHeapGet() {
  ExtensionRegistry* r = ExtensionRegistryGet();
  if (r->debugHeap) return r->debugHeap;
  int32_t size = DebugHeapGetSize();
  r->debugHeap = n7qMallocOSGuarded(static_cast<uint32_t>(size), "debugheap", 0);
  if (!r->debugHeap) {
    ReportError("Out of memory allocating %d bytes for debug heap. Debug heap is not available.", size);
    DebugBreakIfAttached();
  }
  return r->debugHeap;
}

const uintptr_t kDebugHeapExtTable[] = {Entry(&DebugHeapGet), Entry(&DebugHeapGetSize)};
const uint32_t kDebugHeapExtTableBytes = sizeof(kDebugHeapExtTable);

// ---- Desktop opener ----
N7Q_APPCALL int32_t OSExecRun(const char* path, int32_t exitAfter) {
  if (!path || !path[0]) return 1;
  int32_t result = HostExec(path) == 0 ? 0 : 1;
  if (exitAfter) n7qDeviceExit(0);
  return result;
}

const uintptr_t kOSExecExtTable[] = {Entry(&OSExecRun)};
const uint32_t kOSExecExtTableBytes = sizeof(kOSExecExtTable);
