/*
 * Brings the GL module up and down and answers its property queries, leaving the GL work itself to
 * the host layer. GLInit registers the state block, starts the entries and then the host, and
 * reads its one setting last; GLTerminate undoes those steps in reverse. The pause and resume
 * functions read that setting to decide whether to post an event.
 */
#include "gl/gl_module.h"

#include "callback/callback_registry.h"
#include "config/config.h"
#include "error_state.h"
#include "host/host_gl.h"
#include "module_state.h"
#include "module_table.h"

int GLInit() {
  GLState* state = GLStateGet();
  ModuleStateSet(kStateBlockGL, state, sizeof *state);
  // The host is not started when the entries fail, so the failure path stops only the entries.
  if (GLEntriesInit() != 0 || HostGLInit() != 0) {
    GLEntriesStop();
    ModuleStateClear(kStateBlockGL, state, sizeof *state);
    return 1;
  }
  state->suspendOnSuspend = state->suspendOnSuspendCopy =
      static_cast<uint8_t>(ConfigGetBoolDefault("GLSuspendOnSuspend", 0));
  return 0;
}

void GLTerminate() {
  HostGLTerminate();
  GLEntriesStop();
  GLState* state = GLStateGet();
  ModuleStateClear(kStateBlockGL, state, sizeof *state);
}

bool GLAvailable() {
  return ModuleIsStarted(kModGL) && HostGLGetInt(kGLPropGLVersion) != 0 &&
         HostGLGetInt(kGLPropEGLVersion) != 0;
}

int GLLoad(const char* const defaults1[kGLLibraryCount], const char* const defaults2[kGLLibraryCount]) {
  int first = ConfigGetIntDefault("GLESVersion", 1) == 2 ? 2 : 1;
  if (GLLibrariesLoad(first, first == 2 ? defaults2 : defaults1) == 0) return 0;
  int second = first == 2 ? 1 : 2;
  return GLLibrariesLoad(second, second == 2 ? defaults2 : defaults1) == 0 ? 0 : 1;
}

int GLSuspendOnSuspend() { return GLStateGet()->suspendOnSuspendCopy; }

void GLPause() {
  if (GLSuspendOnSuspend()) CallbackPost(kErrGL, 0, nullptr, 0, 0, 0, nullptr, 0);
}

void GLResume() {
  if (GLSuspendOnSuspend()) CallbackPost(kErrGL, 1, nullptr, 0, 0, 0, nullptr, 0);
}

N7Q_APPCALL int n7qGLGetInt(int property) {
  bool started = ModuleIsStarted(kModGL);
  // Before the start a version query answers 0 without an error; the suspend property falls
  // through to the error and -1.
  if (property == kGLPropGLVersion || property == kGLPropEGLVersion) return started ? HostGLGetInt(property) : 0;
  if (started && property == kGLPropSuspendOnSuspend) return GLStateGet()->suspendOnSuspend;
  SetError(kErrGL, 1, kErrorLevelRejected);
  return -1;
}

N7Q_APPCALL uintptr_t n7qGLGetNativeWindow() { return HostGLGetNativeWindow(); }
