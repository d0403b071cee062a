// GL roles every POSIX host answers alike: the libraries are released with the bookkeeping
// of the EGL objects made on them, and the version words are the loaded libraries'.
#include "host/host_gl.h"

#include "host/host_upcalls.h"

void HostGLTerminate() {
  GLEglRelease();
  GLLibrariesUnload();
}

int HostGLGetInt(int property) {
  if (property == 0 || property == 1) return GLLibraryLoaded() ? static_cast<int>(GLVersionQuery(property)) : 0;
  if (property == 2) return 0;
  SetError(kErrGL, 1, kErrorLevelRejected);
  return -1;
}
