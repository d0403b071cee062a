// The built-in extensions that live in the Ext module: libraries, the debug heap, the
// desktop opener.
#include "ext/extension_builtins.h"

#include "device/device_module.h"
#include "ext/extension_registry.h"
#include "host/host_library.h"
#include "host/host_exec.h"
#include "host/host_traits.h"
#include "host/host_upcalls.h"
#include "memory/memory.h"

namespace {

enum : int32_t { kDebugHeapDefaultSize = 0x100000 };

}  // namespace

// ---- Libraries ----
N7Q_APPCALL void* LibraryLoad(const char* path) { return HostLibraryOpen(path); }
N7Q_APPCALL int32_t LibraryFree(void* handle) {
  // The host decides which of 0 and 1 means closed. With a trait of 1, a successful close gives 1
  // and a failed one 0; with a trait of 0 it is the other way round.
  int32_t closed = HostTraitsGet()->libraryClosed;
  return HostLibraryClose(handle) == 0 ? closed : !closed;
}
N7Q_APPCALL const char* LibraryGetError() { return HostLibraryError(); }
N7Q_APPCALL void* LibraryGetSymbol(void* handle, const char* name) { return HostLibrarySymbol(handle, name); }

#define N7Q_LIBRARY_EXT_ENTRIES(X) X(LibraryLoad, 0) X(LibraryFree, 0) X(LibraryGetError, 0) X(LibraryGetSymbol, 0)
N7Q_EXT_TABLE(kLibraryExtTable, N7Q_LIBRARY_EXT_ENTRIES);

// ---- Debug heap ----
N7Q_APPCALL int32_t DebugHeapGetSize() { return ConfigGetIntDefault("MemSizeDebugDevice", kDebugHeapDefaultSize); }

N7Q_APPCALL void* DebugHeapGet() {
  ExtensionRegistry* r = ExtensionRegistryGet();
  if (r->debugHeap) return r->debugHeap;
  int32_t size = DebugHeapGetSize();
  // Only a successful block is remembered: after a failure the pointer stays NULL, so the next
  // call tries again and reports again.
  r->debugHeap = n7qMallocOSGuarded(static_cast<uint32_t>(size), "debugheap", 0);
  if (!r->debugHeap) {
    ReportError("Out of memory allocating %d bytes for debug heap. Debug heap is not available.", size);
    DebugBreakIfAttached();
  }
  return r->debugHeap;
}

#define N7Q_DEBUG_HEAP_EXT_ENTRIES(X) X(DebugHeapGet, 0) X(DebugHeapGetSize, 0)
N7Q_EXT_TABLE(kDebugHeapExtTable, N7Q_DEBUG_HEAP_EXT_ENTRIES);

// ---- Desktop opener ----
N7Q_APPCALL int32_t OSExecRun(const char* path, int32_t exitAfter) {
  // A missing path fails before exitAfter is looked at, so the application keeps running.
  if (!path || !path[0]) return 1;
  int32_t result = HostExec(path, exitAfter) == 0 ? 0 : 1;
  // The exit does not depend on the result: it is also asked for when the opener failed.
  if (exitAfter) n7qDeviceExit(0);
  return result;
}

#define N7Q_OS_EXEC_EXT_ENTRIES(X) X(OSExecRun, 0)
N7Q_EXT_TABLE(kOSExecExtTable, N7Q_OS_EXEC_EXT_ENTRIES);
