// Library roles until the dynamic loader roles land: no library opens.
#include "host/host_library.h"

void* HostLibraryOpen(const char*) { return nullptr; }
void* HostLibrarySymbol(void*, const char*) { return nullptr; }
int HostLibraryClose(void*) { return 0; }
const char* HostLibraryError() { return ""; }
