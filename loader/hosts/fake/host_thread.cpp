// Crash-stack roles for the 32-bit x86 test build: the tests install no crash handlers, so
// a thread's alternate stack is neither made nor freed.
#include "host/host_thread.h"

int HostThreadSignalStackCreate() { return 0; }
void HostThreadSignalStackFree() {}
