/*
 * Fills the word table that GL and EGL calls go through with the addresses found in the loaded
 * libraries, and remembers the display, context and window surfaces so that they can be released
 * later. GLLibrariesLoad opens the libraries, probes them with GLLookup and then fills the table;
 * the Keep entries call through that table and record their results in the shared state under
 * egl_lock. Release the EGL objects before GLLibrariesUnload: once the table is emptied, the
 * destroy calls would reach a stub and not the library. The GL version is a nominal value at load
 * and is read from the driver at a later query.
 */
#include "gl/gl_entries.h"

#include "clib/format.h"
#include "clib/strings.h"
#include "config/config.h"
#include "debug/debug_module.h"
#include "error_state.h"
#include "host/host_gl.h"
#include "host/host_library.h"
#include "host/host_surface.h"
#include "host/host_traits.h"
#include "host/host_sleep.h"
#include "os/os_thread.h"
#include "timer/timer.h"

// The body matches GLNoLibraryEntry, but the address carries meaning: GLLibrariesLoad compares
// against it to learn that a name was not found.
extern "C" N7Q_APPCALL int GLMissingEntry() { return 0; }

extern "C" N7Q_APPCALL int GLNoLibraryEntry() { return 0; }

// Filled at compile time, so a forwarder called before the first load still has a function to
// call.
GLFunctionTable gl_function_table = {{
#define N7Q_GL_FUNCTION(word, name, entry) reinterpret_cast<void*>(&GLNoLibraryEntry),
#include "gl/gl_functions.def"
#undef N7Q_GL_FUNCTION
}};

const char* const kGLFunctionNames[kGLWordCount] = {
#define N7Q_GL_FUNCTION(word, name, entry) #name,
#include "gl/gl_functions.def"
#undef N7Q_GL_FUNCTION
};

// The words are in the list's order.
#define N7Q_GL_FUNCTION(word, name, entry) static_assert(kGLWord_##name == word, #name " is out of order");
#include "gl/gl_functions.def"
#undef N7Q_GL_FUNCTION

namespace {

GLState state;
OsMutex* egl_lock = nullptr;
// Libraries that stay loaded for later runs (where the traits keep them), and the major version they
// were loaded for (0: none).
void* kept_libraries[kGLLibraryCount];
int kept_major = 0;

// The library function of a word, called with its own prototype.
#define N7Q_GL_WORD(name) reinterpret_cast<decltype(&::name)>(gl_function_table.words[kGLWord_##name])

// Holds egl_lock to the end of the enclosing block, early returns included. With no mutex, as on a
// host without threads, it does nothing.
struct EglLockScope {
  EglLockScope() {
    if (egl_lock) OsMutexLock(egl_lock, kOsWaitForever);
  }
  ~EglLockScope() {
    if (egl_lock) OsMutexUnlock(egl_lock);
  }
  // A copy would unlock the mutex a second time.
  EglLockScope(const EglLockScope&) = delete;
  EglLockScope& operator=(const EglLockScope&) = delete;
};

void* const kMissing = reinterpret_cast<void*>(&GLMissingEntry);
void* const kNoLibrary = reinterpret_cast<void*>(&GLNoLibraryEntry);

void TableEmpty() {
  for (void*& word : gl_function_table.words) word = kNoLibrary;
}

// Clears each handle after closing it, so a second call closes nothing again.
void LibrariesFree() {
  for (void*& handle : state.libraries) {
    if (handle) HostLibraryClose(handle);
    handle = nullptr;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At most three digits from text; *end after the last digit taken.
uint32_t ReadNumber(const char* text, const char** end) {
  // Three digits keep the value at 999 or less. From "1234" it takes 123 and leaves *end at the 4;
  // with no digit at text the result is 0 and *end is text.
  uint32_t value = 0;
  int digits = 0;
  while (digits < 3 && IsDigit(*text)) {
    value = value * 10 + static_cast<uint32_t>(*text - '0');
    ++text;
    ++digits;
  }
  *end = text;
  return value;
}

// The library path of setting key (value found) or of the default: into path, 0; 1 when
// there is nothing to load.
int LibraryPath(const char* key, const char* value, const char* fallback, char* path) {
  // A setting that is present but empty still wins over the fallback and then fails the next test,
  // so it turns that library off.
  const char* name = value ? value : fallback;
  if (!name || !*name) return 1;
  // The settings come from configuration files that no image signature covers: a relative
  // path with a folder would resolve in the writable data folder.
  if (value && *value != '/' && (StrFindChar(value, '/') || StrFindChar(value, '\\'))) {
    char line[kReportTextMax];
    StrNPrintf(line, sizeof line, "GL: %s refused: a library path with a folder must be absolute: %s",
               key, value);
    DebugOutput(line);
    return 1;
  }
  // Cut short, the path would name another file.
  if (StrLCopy(path, name, kGLLibraryPathSize) >= static_cast<uint32_t>(kGLLibraryPathSize)) {
    // StrLCopy returns the full length of name, so 127 characters fit with their terminator and
    // 128 end up here.
    char line[kReportTextMax];
    StrNPrintf(line, sizeof line, "GL: %s refused: library path longer than %d characters",
               value ? key : "default library", kGLLibraryPathSize - 1);
    DebugOutput(line);
    return 1;
  }
  return 0;
}

}  // namespace

GLState* GLStateGet() { return &state; }
int GLEglDisplayHeld() { return state.eglDisplay != EGL_NO_DISPLAY; }

int GLEntriesInit() {
  // Only other threads' EGL calls need keeping apart.
  if (!HostTraitsGet()->threads) return 0;
  egl_lock = OsMutexCreate();
  return egl_lock ? 0 : 1;
}

// No thread may be inside an EglLockScope now, or the mutex would be destroyed while held.
void GLEntriesStop() {
  if (egl_lock) OsMutexDestroy(egl_lock);
  egl_lock = nullptr;
}

extern "C" EGLint EglGetErrorStub() { return EGL_SUCCESS; }

void* GLLibraryEntry(const char* name) {
  InternalCallScope internal;
  for (void* handle : state.libraries) {
    if (!handle) continue;
    if (void* entry = HostLibrarySymbol(handle, name)) return entry;
  }
  return nullptr;
}

void* GLLookup(const char* name) {
  // With at least one library loaded, a failed search gives kMissing instead, so the two cases
  // stay distinguishable.
  if (!state.libraries[0] && !state.libraries[1] && !state.libraries[2]) return kNoLibrary;
  void* entry = GLLibraryEntry(name);
  if (!entry) return kMissing;
  // Tested after the search, so the stub replaces only an eglGetError that a library really has.
  if (HostTraitsGet()->eglErrorOptional && StrCompare(name, "eglGetError") == 0 &&
      ConfigGetIntDefault("NoEGLError", 0) != 0) {
    return reinterpret_cast<void*>(&EglGetErrorStub);
  }
  return entry;
}

void GLTableFill() {
  for (int word = 0; word < kGLWordCount; ++word)
    gl_function_table.words[word] = GLLookup(kGLFunctionNames[word]);
}

int GLLibrariesLoad(int major, const char* const defaults[kGLLibraryCount]) {
  bool keep = HostTraitsGet()->glLibrariesKept;
  if (keep && kept_major == major) {
    // Loaded by an earlier run: the same libraries again.
    for (int n = 0; n < kGLLibraryCount; ++n) state.libraries[n] = kept_libraries[n];
    // A nominal version from the major asked for: 0x200 is 2.0 and 0x101 is 1.1. GLVersionDetect
    // later overwrites glVersion but not eglVersion.
    state.glVersion = major == 2 ? 0x200 : 0x101;
    state.eglVersion = major == 2 ? 0x103 : 0x101;
    GLTableFill();
    return 0;
  }
  LibrariesFree();
  // Counts the libraries that opened, not the settings tried. If library 1 fails and library 2
  // opens, library 2 goes into libraries[0], so an empty libraries[0] means that none is loaded.
  int loaded = 0;
  for (int n = 1; n <= kGLLibraryCount; ++n) {
    char key[32];
    // Major 2 with n = 1 gives "OGLES2_lib_1"; the matching default is defaults[0].
    StrNPrintf(key, sizeof key, "%s_lib_%d", major == 2 ? "OGLES2" : "OGLES", n);
    char value[kConfigStringMax + 1];
    int found;
    {
      InternalCallScope internal;
      found = ConfigGetString(key, value) == 0;
    }
    char path[kGLLibraryPathSize];
    if (LibraryPath(key, found ? value : nullptr, defaults ? defaults[n - 1] : nullptr, path)) continue;
    if (void* handle = HostLibraryOpen(path)) state.libraries[loaded++] = handle;
  }
  // Opening is not enough: the set must offer EGL and a function particular to the requested
  // major, since glVertexPointer belongs to ES 1 and glVertexAttribPointer to ES 2. Otherwise
  // everything is closed again.
  if (state.libraries[0] && GLLookup("eglQueryContext") != kMissing &&
      GLLookup(major == 2 ? "glVertexAttribPointer" : "glVertexPointer") != kMissing) {
    state.glVersion = major == 2 ? 0x200 : 0x101;
    state.eglVersion = major == 2 ? 0x103 : 0x101;
    GLTableFill();
    if (keep) {
      // Both arrays now hold the same handles, which GLLibrariesUnload must allow for.
      for (int n = 0; n < kGLLibraryCount; ++n) kept_libraries[n] = state.libraries[n];
      kept_major = major;
    }
    return 0;
  }
  state.glVersion = state.eglVersion = 0;
  LibrariesFree();
  TableEmpty();
  return 1;
}

void GLLibrariesUnload() {
  for (void*& handle : kept_libraries) {
    bool held = false;
    // A handle that is also in state.libraries is left for LibrariesFree below, so it is closed
    // once and not twice.
    for (void* loaded : state.libraries) held = held || loaded == handle;
    if (handle && !held) HostLibraryClose(handle);
    handle = nullptr;
  }
  kept_major = 0;
  LibrariesFree();
  TableEmpty();
  state.glVersion = state.eglVersion = 0;
  // Makes the next GLVersionQuery detect again for whatever is loaded then.
  state.versionSettled = 0;
}

int GLVersionDetect() {
  if (!state.libraries[0]) {
    state.glVersion = 0;
    return 0;
  }
  // glGetString needs a current context, so without a remembered one the answer is to try again
  // later, unless the host allows an early query.
  if (!state.eglContext && !HostTraitsGet()->glVersionEarly) return 1;
  // A nonzero setting is taken as a whole version word, so 512 means 2.0, and the driver is not
  // asked.
  if (int32_t forced = ConfigGetIntDefault("GLForceDLLVersion", 0)) {
    state.glVersion = static_cast<GLVersion>(forced);
    return 0;
  }
  const char* text = reinterpret_cast<const char*>(N7Q_GL_WORD(glGetString)(GL_VERSION));
  if (!text) return 1;
  while (*text && !IsDigit(*text) && *text != '.') ++text;
  if (!*text) return 1;
  // The run of digits and points from here: with a point after its first character, the
  // numbers before and after that point; else the run's number alone.
  const char* run_end = text;
  while (IsDigit(*run_end) || *run_end == '.') ++run_end;
  // In "OpenGL ES 3.2" text stops at the 3 and point at the dot after it; major 3 and minor 2 then
  // give 3 * 256 + 2 = 770.
  const char* point = text + 1;
  while (point < run_end && *point != '.') ++point;
  const char* end;
  uint32_t major = ReadNumber(text, &end);
  uint32_t minor = 0;
  if (point < run_end) minor = ReadNumber(point + 1, &end);
  state.glVersion = major * 256 + minor;
  return 0;
}

void GLEglRelease() {
  EglLockScope lock;
  if (!state.eglDisplay) return;
  // The context goes first, while its display is still initialised.
  if (state.eglContext) N7Q_GL_WORD(eglDestroyContext)(state.eglDisplay, state.eglContext);
  N7Q_GL_WORD(eglTerminate)(state.eglDisplay);
  state.eglDisplay = nullptr;
  state.eglContext = nullptr;
  state.contextCurrent = 0;
  // The surfaces are only forgotten here; GLEglReleaseAll destroys them before it calls this.
  for (EGLSurface& surface : state.windowSurfaces) surface = nullptr;
  state.nextSurface = 0;
}

N7Q_APPCALL EGLDisplay GLKeep_eglGetDisplay(EGLNativeDisplayType display) {
  // A null display is EGL's default display; the host's own native display takes its place.
  if (!display) display = reinterpret_cast<EGLNativeDisplayType>(HostGLGetNativeDisplay());
  return N7Q_GL_WORD(eglGetDisplay)(display);
}

N7Q_APPCALL EGLBoolean GLKeep_eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor) {
  EglLockScope lock;
  state.eglDisplay = display;
  return N7Q_GL_WORD(eglInitialize)(display, major, minor);
}

N7Q_APPCALL EGLBoolean GLKeep_eglTerminate(EGLDisplay display) {
  EglLockScope lock;
  state.contextCurrent = 0;
  // With no display remembered, a later GLEglRelease returns at once and does not terminate it a
  // second time.
  state.eglDisplay = nullptr;
  return N7Q_GL_WORD(eglTerminate)(display);
}

N7Q_APPCALL EGLContext GLKeep_eglCreateContext(EGLDisplay display, EGLConfig config,
                                               EGLContext share, const EGLint* attributes) {
  EglLockScope lock;
  EGLContext context = N7Q_GL_WORD(eglCreateContext)(display, config, share, attributes);
  // A failed attempt must not make eglMakeCurrent refuse the context the application has.
  if (context) state.eglContext = context;
  return context;
}

N7Q_APPCALL EGLBoolean GLKeep_eglDestroyContext(EGLDisplay display, EGLContext context) {
  EglLockScope lock;
  state.contextCurrent = 0;
  if (context == state.eglContext) state.eglContext = nullptr;
  return N7Q_GL_WORD(eglDestroyContext)(display, context);
}

N7Q_APPCALL EGLBoolean GLKeep_eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                             EGLContext context) {
  EglLockScope lock;
  // Only the context created last is accepted. After creating A and then B, making A current fails
  // without reaching the library; a null context passes, since it releases the current one.
  if (context && context != state.eglContext) return EGL_FALSE;
  HostSurfaceGLBind(display, draw, read, context);
  EGLBoolean result = N7Q_GL_WORD(eglMakeCurrent)(display, draw, read, context);
  // On failure contextCurrent keeps its earlier value, as EGL leaves the previous binding in
  // place.
  if (!result) return EGL_FALSE;
  state.contextCurrent = context != nullptr;
  return result;
}

N7Q_APPCALL EGLSurface GLKeep_eglCreateWindowSurface(EGLDisplay display, EGLConfig config,
                                                     EGLNativeWindowType window,
                                                     const EGLint* attributes) {
  EglLockScope lock;
  EGLSurface surface = N7Q_GL_WORD(eglCreateWindowSurface)(display, config, window, attributes);
  // A failed create takes no slot.
  if (surface) {
    // The ring remembers four surfaces. With slots 0-3 filled in turn, a fifth goes into slot 0
    // and the first is no longer tracked.
    state.windowSurfaces[state.nextSurface] = surface;
    state.nextSurface = static_cast<uint8_t>((state.nextSurface + 1) % kGLWindowSurfaceRing);
  }
  return surface;
}

N7Q_APPCALL EGLBoolean GLKeep_eglDestroySurface(EGLDisplay display, EGLSurface surface) {
  EglLockScope lock;
  EGLBoolean result = N7Q_GL_WORD(eglDestroySurface)(display, surface);
  if (!surface) return result;  // an empty ring slot is not this surface
  for (int slot = 0; slot < kGLWindowSurfaceRing; ++slot) {
    if (state.windowSurfaces[slot] != surface) continue;
    state.windowSurfaces[slot] = nullptr;
    // If the newest surface was destroyed, step back to reuse its slot: from slot 2 with
    // nextSurface 3, it returns to 2. Repeated create and destroy then stays in one slot and does
    // not push out surfaces still in use.
    if (state.nextSurface == (slot + 1) % kGLWindowSurfaceRing) state.nextSurface = static_cast<uint8_t>(slot);
    break;
  }
  return result;
}

void GLEglReleaseAll() {
  {
    EglLockScope lock;
    if (!state.eglDisplay) return;
    // EGL puts off destroying a surface or context that is current, so the binding is dropped
    // first.
    if (state.eglContext) N7Q_GL_WORD(eglMakeCurrent)(state.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (EGLSurface& surface : state.windowSurfaces) {
      if (surface) N7Q_GL_WORD(eglDestroySurface)(state.eglDisplay, surface);
      surface = nullptr;
    }
  }
  // Called after the block above has given up the lock, because GLEglRelease takes it itself.
  GLEglRelease();
}

// Takes no lock, as it neither reads nor writes the remembered EGL state.
N7Q_APPCALL EGLBoolean GLKeep_eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
  if (int (*displayRebuild)() = HostTraitsGet()->displayRebuild) {
    HostSleepSlice(0, TimerElapsedMs());
    if (displayRebuild()) return EGL_TRUE;
  }
  return N7Q_GL_WORD(eglSwapBuffers)(display, surface);
}

int GLLibraryLoaded() { return state.libraries[0] != nullptr; }

uint32_t GLVersionQuery(int property) {
  // Until detection succeeds, each query tries again and reports the nominal version from the
  // load; afterwards the driver is not asked again.
  if (!state.versionSettled && GLVersionDetect() == 0) state.versionSettled = 1;
  return property == 0 ? state.glVersion : state.eglVersion;
}
