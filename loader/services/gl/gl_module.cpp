// GL module: its row runs; the bridge arrives later.
#include "gl/gl_module.h"

#include "callback/callback_registry.h"

namespace {
constexpr int kGLDevice = 20;
}  // namespace

int GLInit() { return 0; }
void GLTerminate() {}
int GLSuspendOnSuspend() { return 0; }

void GLPause() {
  if (GLSuspendOnSuspend()) CallbackPost(kGLDevice, 0, nullptr, 0, 0, 0, nullptr, 0);
}

void GLResume() {
  if (GLSuspendOnSuspend()) CallbackPost(kGLDevice, 1, nullptr, 0, 0, 0, nullptr, 0);
}
