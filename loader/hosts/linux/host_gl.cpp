// GL roles until the GL library loader lands: no library, so the GL module stays off.
#include "host/host_gl.h"
#include "host/host_upcalls.h"

int HostGLInit() { return 1; }
void HostGLTerminate() {}
int HostGLGetInt(int property) {
  if (property >= 0 && property <= 2) return 0;
  SetError(kErrGL, 1, kErrorLevelRejected);
  return -1;
}
uintptr_t HostGLGetNativeWindow() { return 0; }
uintptr_t HostGLGetNativeDisplay() { return 0; }
