// Shared-library roles.
#pragma once

void* HostLibraryOpen(const char* path);
void* HostLibrarySymbol(void* handle, const char* name);
// 0 when the library was closed, 1 when not (a NULL handle). What an application is told
// is the host's libraryClosed trait (host/host_traits.h).
int HostLibraryClose(void* handle);
// Text of the last failure.
const char* HostLibraryError();
