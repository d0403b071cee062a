// The GL/EGL bridge: the function table filled from the device's GL and EGL libraries, the
// forwarders the GL and EGL export slots bind to, the EGL entries that keep the display,
// context and window surfaces, the library loader and the version detection.
//
// Images call in the base procedure call standard (floats in core registers); the libraries
// are hard-float. Each forwarder is typed with the entry point's prototype from the Khronos
// headers, so the compiler moves every float argument to where the library expects it.
#pragma once

#include <stdint.h>

// The loader hands EGL its native handles as plain words; it needs no X11 types.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES2/gl2.h>

#include "n7q_abi.h"

// kGLWord_<name>: the word of each entry point in GLFunctionTable.
enum GLWord : int {
#define N7Q_GL_FUNCTION(word, name, entry) kGLWord_##name = word,
#include "gl/gl_functions.def"
#undef N7Q_GL_FUNCTION
  kGLWordCount
};
static_assert(kGLWordCount == 263, "gl_functions.def must hold the 263 GL and EGL entry points");

// One word per entry point, read by the forwarders (forwarder i calls word i). Never NULL:
// GLNoLibraryEntry while no library is loaded, GLMissingEntry for a name no library has.
struct GLFunctionTable {
  void* words[kGLWordCount];
};
extern GLFunctionTable gl_function_table;

// The entry point names in table order.
extern const char* const kGLFunctionNames[kGLWordCount];

// A GL version word: major * 256 + minor, 0 for none.
typedef uint32_t GLVersion;

enum : int {
  kGLWindowSurfaceRing = 4,
  kGLLibraryCount = 3,
  // Room for a library path with its terminator; a longer one is refused.
  kGLLibraryPathSize = 128
};

// Module state block 10.
struct GLState {
  GLVersion glVersion;
  GLVersion eglVersion;
  uint8_t versionSettled;
  EGLSurface windowSurfaces[kGLWindowSurfaceRing];
  uint8_t nextSurface;          // 0-3
  EGLDisplay eglDisplay;        // remembered by eglInitialize
  EGLContext eglContext;        // the last context eglCreateContext made
  uint8_t contextCurrent;
  uint8_t suspendOnSuspend;     // the GLSuspendOnSuspend switch
  uint8_t suspendOnSuspendCopy;  // the copy the Device module reads
  void* libraries[kGLLibraryCount];  // handles 1-3 in load order
};
GLState* GLStateGet();

// Take any arguments and return 0: a name no loaded library exports, a slot with no
// function of its own, or GL not available.
extern "C" N7Q_APPCALL int GLMissingEntry();
// In every word while no library is loaded.
extern "C" N7Q_APPCALL int GLNoLibraryEntry();

// The EGL entries that keep state (the Keep rows of gl_functions.def). They run without the
// application lock, so they keep it under a mutex of their own.
N7Q_APPCALL EGLDisplay GLKeep_eglGetDisplay(EGLNativeDisplayType display);
N7Q_APPCALL EGLBoolean GLKeep_eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor);
N7Q_APPCALL EGLBoolean GLKeep_eglTerminate(EGLDisplay display);
N7Q_APPCALL EGLContext GLKeep_eglCreateContext(EGLDisplay display, EGLConfig config,
                                               EGLContext share, const EGLint* attributes);
N7Q_APPCALL EGLBoolean GLKeep_eglDestroyContext(EGLDisplay display, EGLContext context);
N7Q_APPCALL EGLBoolean GLKeep_eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                             EGLContext context);
N7Q_APPCALL EGLSurface GLKeep_eglCreateWindowSurface(EGLDisplay display, EGLConfig config,
                                                     EGLNativeWindowType window,
                                                     const EGLint* attributes);
N7Q_APPCALL EGLBoolean GLKeep_eglDestroySurface(EGLDisplay display, EGLSurface surface);
// On a host whose GL is on the display: a pump and the display's rebuild first (EGL_TRUE
// without swapping when it rebuilt), then the swap.
N7Q_APPCALL EGLBoolean GLKeep_eglSwapBuffers(EGLDisplay display, EGLSurface surface);
// What eglGetError binds to under NoEGLError: always EGL_SUCCESS.
extern "C" EGLint EglGetErrorStub();

// The forwarder of word W with the library's prototype R(A...): takes the image's call and
// calls the word with the same arguments, stack words included.
template <int W, typename F>
struct GLForwarder;
template <int W, typename R, typename... A>
struct GLForwarder<W, R(A...)> {
  static N7Q_APPCALL R Call(A... a) {
    return reinterpret_cast<R (*)(A...)>(gl_function_table.words[W])(a...);
  }
};

// kGLSlotEntry_<name>: what the export slot of that name binds to, typed.
#define N7Q_GL_ENTRY_Forward(name) &GLForwarder<kGLWord_##name, decltype(::name)>::Call
#define N7Q_GL_ENTRY_Keep(name) &GLKeep_##name
#define N7Q_GL_FUNCTION(word, name, entry) \
  inline constexpr auto kGLSlotEntry_##name = N7Q_GL_ENTRY_##entry(name);
#include "gl/gl_functions.def"
#undef N7Q_GL_FUNCTION

// Loads the libraries for GL ES major version 1 or 2: for N = 1-3 the setting
// OGLES_lib_N (OGLES2_lib_N for 2), else defaults[N - 1] when there is one. A setting with
// a folder part must be an absolute path; a path longer than the buffer is refused. 0 with
// the table filled and the versions set; 1 with nothing loaded.
int GLLibrariesLoad(int major, const char* const defaults[kGLLibraryCount]);
// Frees every loaded library (those kept for later runs too) and empties the table.
void GLLibrariesUnload();
// The entry point of that name in libraries 1, 2, 3 (the first hit), GLMissingEntry when
// none has it, GLNoLibraryEntry while none is loaded.
void* GLLookup(const char* name);
// GLLookup for every word.
void GLTableFill();
// 0 when the GL version is settled, 1 to try again at the next query.
int GLVersionDetect();
// Destroys the remembered context and terminates the remembered display, if any.
void GLEglRelease();
// As GLEglRelease, first making nothing current and destroying the remembered window
// surfaces.
void GLEglReleaseAll();
// The entry point of that name in the loaded libraries, NULL when none has it.
void* GLLibraryEntry(const char* name);
// 1 while a GL library is loaded.
int GLLibraryLoaded();
// 1 while the EGL entries hold an initialised display.
int GLEglDisplayHeld();
// The GL (0) or EGL (1) version word, running GLVersionDetect until it has settled.
uint32_t GLVersionQuery(int property);

// The bookkeeping mutex, made at module start and freed at its stop.
int GLEntriesInit();
void GLEntriesStop();
