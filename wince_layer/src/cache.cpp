// The current process and its instruction cache. Where instruction fetch does not see data
// writes by itself (ARM), a flush cleans the named range, or with no range every executable
// mapping the process has: the system's whole-cache flush, as far as one process can reach.

#include <stdio.h>

#include "layer_internal.h"

namespace wce {
namespace {

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(intptr_t{0x42});

void FlushRange(uintptr_t start, uintptr_t end) {
  if (end <= start) return;
  __builtin___clear_cache(reinterpret_cast<char*>(start), reinterpret_cast<char*>(end));
}

// Every mapping of the process that code can run from; false when they cannot be read.
bool FlushExecutableMappings() {
  ::FILE* maps = ::fopen("/proc/self/maps", "r");
  if (!maps) return false;
  char line[512];
  while (::fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (::sscanf(line, "%lx-%lx %4s", &start, &end, perms) == 3 && perms[2] == 'x') FlushRange(start, end);
  }
  ::fclose(maps);
  return true;
}

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL FlushInstructionCache(HANDLE process, const void* base, DWORD size) {
  if (CallFails("FlushInstructionCache", {Arg(process), Arg(base), size})) return FALSE;
  if (process != kCurrentProcess) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (base == nullptr) {
    if (!FlushExecutableMappings()) return SetLastError(ERROR_GEN_FAILURE), FALSE;
    return TRUE;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(base);
  FlushRange(start, start + size);
  return TRUE;
}

}  // namespace wce
