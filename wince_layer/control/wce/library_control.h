// The libraries on the device: modules a test (or a double) registers by path, each with the
// entry points it exports (any absent one is simply not listed). A reset removes them all.
#pragma once

namespace wce {

struct WinceLibraryEntry {
  const char* name;  // the exported name (ASCII)
  void* address;     // what GetProcAddressW answers for it
};
// path is absolute ("\Windows\libEGL.dll"); names fold case. Registering a path again
// replaces its entry points. The entries are copied; their names must stay valid.
void WinceLibraryRegister(LPCWSTR path, const WinceLibraryEntry* entries, int count);
// The module's loads from now on fail with that error (0: they succeed again), as a module
// whose start-up code fails or crashes does.
void WinceLibraryFailLoads(LPCWSTR path, DWORD error);
// Loads not yet freed (0 when unloaded or unknown).
int WinceLibraryLoadCount(LPCWSTR path);

}  // namespace wce
