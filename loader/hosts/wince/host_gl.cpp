// GL roles of loader_wince until its GL lands: no library loads.
#include "host/host_gl.h"
#include "wince_least.h"

int HostGLInit() { return 1; }
void HostGLTerminate() {}
int HostGLGetInt(int) { return WinceRefuse(kErrGL); }
uintptr_t HostGLGetNativeWindow() { return 0; }
uintptr_t HostGLGetNativeDisplay() { return 0; }
