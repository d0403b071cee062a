// GL roles for the 32-bit x86 test build: the libraries a test names, and native handles it
// chooses; otherwise the same rules as the Linux host.
#include "host/host_gl.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
const char* gl_defaults_es1[3] = {nullptr, nullptr, nullptr};
const char* gl_defaults_es2[3] = {nullptr, nullptr, nullptr};
uintptr_t gl_native_window = 0;
uintptr_t gl_native_display = 0;
}  // namespace n7q_test

using namespace n7q_test;

int HostGLInit() { return GLLoad(gl_defaults_es1, gl_defaults_es2); }

// HostGLTerminate and HostGLGetInt: posix/host_gl.cpp.

uintptr_t HostGLGetNativeWindow() { return gl_native_window; }
uintptr_t HostGLGetNativeDisplay() { return gl_native_display; }
