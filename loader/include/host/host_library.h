// Shared-library roles.
#pragma once

void* HostLibraryOpen(const char* path);
void* HostLibrarySymbol(void* handle, const char* name);
// 1 on success in loader_linux (0 in loader_wince).
int HostLibraryClose(void* handle);
// Text of the last failure.
const char* HostLibraryError();
