// GL module: its row runs; the bridge arrives later.
#include "gl/gl_module.h"

int GLInit() { return 0; }
void GLTerminate() {}
int GLSuspendOnSuspend() { return 0; }
