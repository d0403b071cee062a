// Per-thread crash capture roles (loader_linux).
#pragma once

// Gives the calling thread its own alternate signal stack and crash handlers; 0.
int HostThreadSignalStackCreate();
// Frees the calling thread's alternate signal stack.
void HostThreadSignalStackFree();
