// Shared-library roles of loader_wince until its loader lands: nothing opens, nothing closes.
#include "host/host_library.h"

void* HostLibraryOpen(const char*) { return nullptr; }
void* HostLibrarySymbol(void*, const char*) { return nullptr; }
int HostLibraryClose(void*) { return 1; }
const char* HostLibraryError() { return "no library loader in this build"; }
