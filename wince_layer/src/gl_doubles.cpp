// The display driver's GL ES 1 (common and common-lite), GL ES 2 and EGL libraries as
// recording doubles: each call goes into the call log (a failure rule makes it answer
// failure), eglInitialize reports the version the device side set, and the EGL objects are
// plain tokens.

#include <string.h>

#include <string>
#include <vector>

#include "gl_doubles.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Stands in for the graphics driver with functions that render nothing: each driver function
// reports itself through CallFails and then gives a fixed or counted answer. The EGL calls other
// than eglGetError turn a refusal into 0 or null, while the GL ES calls ignore it and answer as
// usual. Export tables tie the functions to four library names, and a lookup goes from module name
// to library, to its presence bit, to the table. Presence, EGL version, pending error and the name
// counter are shared state, touched under the layer lock. The presence mask has to be set before a
// lookup or an install, since both read it as it then stands.
enum : int32_t { kEglSuccess = 0x3000, kEglNotInitialized = 0x3001 };
enum : uint32_t { kGlVersion = 0x1F02 };

// The initial values are also what GlDoublesReset restores: the full library mask, version 1.4 and
// no pending error.
struct GlDoubleState {
  uint32_t present = kWinceLibAllGL;
  int egl_major = 1, egl_minor = 4;
  // Set only by a refused eglInitialize. The other EGL calls report refusal through their return
  // value alone and leave this as it was.
  int32_t error = kEglSuccess;
};
GlDoubleState doubles;

// Handles to be compared or logged, never dereferenced: no memory lies behind them. The pbuffer
// surface is kSurface + 1, so the log can tell it from a window surface.
uintptr_t const kDisplay = 0xD1500000, kContext = 0xC0000000, kSurface = 0x50000000, kConfig = 0xCF000000;

uint32_t Word(const void* p) { return Arg(p); }

// EGL: answers EGL_TRUE (1) unless a failure rule refuses the call.
void* EglGetDisplay(uintptr_t native) {
  if (CallFails("eglGetDisplay", {static_cast<uint32_t>(native)})) return nullptr;
  return reinterpret_cast<void*>(kDisplay);
}
unsigned EglInitialize(void* display, int32_t* major, int32_t* minor) {
  // CallFails stands first so that the call is logged even when the display is wrong; with the
  // operands swapped, a bad display would skip the record.
  bool refused = CallFails("eglInitialize", {Word(display)}) || display != reinterpret_cast<void*>(kDisplay);
  LayerLock();
  if (refused) {
    doubles.error = kEglNotInitialized;
    LayerUnlock();
    return 0;
  }
  // Both numbers are read under one hold of the lock, so a concurrent WinceEglVersion cannot yield
  // the major of one version with the minor of another. Either pointer may be null.
  if (major) *major = doubles.egl_major;
  if (minor) *minor = doubles.egl_minor;
  LayerUnlock();
  return 1;
}
unsigned EglTerminate(void* display) { return CallFails("eglTerminate", {Word(display)}) ? 0 : 1; }
// Reading the error clears it: after one refused eglInitialize the first call answers 0x3001 and
// the next 0x3000. A failure rule on this call changes nothing, as the result of CallFails is
// dropped.
int32_t EglGetError() {
  CallFails("eglGetError");
  LayerLock();
  int32_t e = doubles.error;
  doubles.error = kEglSuccess;
  LayerUnlock();
  return e;
}
unsigned EglQueryContext(void* display, void* context, int32_t attribute, int32_t* value) {
  if (CallFails("eglQueryContext", {Word(display), Word(context), static_cast<uint32_t>(attribute)})) return 0;
  // Every attribute reads as 0, whatever context is passed.
  if (value) *value = 0;
  return 1;
}
unsigned EglChooseConfig(void* display, const int32_t*, void** configs, int32_t size, int32_t* count) {
  if (CallFails("eglChooseConfig", {Word(display), static_cast<uint32_t>(size)})) return 0;
  // One config exists, so an array with room for 8 gets slot 0 written and a count of 1; the other
  // slots keep their contents. The attribute list is neither read nor logged.
  if (configs && size > 0) configs[0] = reinterpret_cast<void*>(kConfig);
  if (count) *count = configs && size > 0 ? 1 : 0;
  return 1;
}
void* EglCreateContext(void* display, void* config, void* share, const int32_t*) {
  if (CallFails("eglCreateContext", {Word(display), Word(config), Word(share)})) return nullptr;
  return reinterpret_cast<void*>(kContext);
}
unsigned EglDestroyContext(void* display, void* context) {
  return CallFails("eglDestroyContext", {Word(display), Word(context)}) ? 0 : 1;
}
unsigned EglMakeCurrent(void* display, void* draw, void* read, void* context) {
  return CallFails("eglMakeCurrent", {Word(display), Word(draw), Word(read), Word(context)}) ? 0 : 1;
}
void* EglCreateWindowSurface(void* display, void* config, uintptr_t window, const int32_t*) {
  if (CallFails("eglCreateWindowSurface", {Word(display), Word(config), static_cast<uint32_t>(window)})) return nullptr;
  return reinterpret_cast<void*>(kSurface);
}
void* EglCreatePbufferSurface(void* display, void* config, const int32_t*) {
  if (CallFails("eglCreatePbufferSurface", {Word(display), Word(config)})) return nullptr;
  return reinterpret_cast<void*>(kSurface + 1);
}
unsigned EglDestroySurface(void* display, void* surface) {
  return CallFails("eglDestroySurface", {Word(display), Word(surface)}) ? 0 : 1;
}
unsigned EglSwapBuffers(void* display, void* surface) {
  return CallFails("eglSwapBuffers", {Word(display), Word(surface)}) ? 0 : 1;
}

// GL ES: the calls the loader's version detection and a frame make.
const char* GlGetStringCM(uint32_t name) {
  CallFails("glGetString", {name});
  return name == kGlVersion ? "OpenGL ES-CM 1.1" : "";
}
const char* GlGetStringCL(uint32_t name) {
  CallFails("glGetString", {name});
  return name == kGlVersion ? "OpenGL ES-CL 1.0" : "";
}
const char* GlGetStringV2(uint32_t name) {
  CallFails("glGetString", {name});
  return name == kGlVersion ? "OpenGL ES 2.0" : "";
}
void GlVertexPointer(int32_t size, uint32_t type, int32_t stride, const void*) {
  CallFails("glVertexPointer", {static_cast<uint32_t>(size), type, static_cast<uint32_t>(stride)});
}
void GlVertexAttribPointer(uint32_t index, int32_t size, uint32_t type, uint8_t normalised, int32_t stride, const void*) {
  CallFails("glVertexAttribPointer", {index, static_cast<uint32_t>(size), type, normalised});
  (void)stride;
}
void GlClear(uint32_t mask) { CallFails("glClear", {mask}); }
// Floats are logged as their bit patterns, so 1.0f appears as 0x3F800000 and no rounding hides a
// difference. The memcpy avoids the undefined behaviour of reading a float through an integer
// pointer.
uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return bits;
}
void GlClearColor(float r, float g, float b, float a) {
  CallFails("glClearColor", {FloatBits(r), FloatBits(g), FloatBits(b), FloatBits(a)});
}
// The pixels read back are black: nothing is rendered.
void GlReadPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t format, uint32_t type, void* pixels) {
  CallFails("glReadPixels", {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h)});
  (void)type;
  // Only format 0x1908 is cleared, at four bytes a pixel: a 2 by 3 area clears 24 bytes. Other
  // formats leave the buffer untouched. The sizes are checked as positive before the casts, since
  // a negative one would become a huge size_t.
  if (pixels != nullptr && w > 0 && h > 0 && format == 0x1908) memset(pixels, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
}
uint32_t GlGetError() {
  CallFails("glGetError");
  return 0;
}
void GlViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  CallFails("glViewport", {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h)});
}

// GL ES 2: programs and shaders are numbered as made (from 1); every status query says yes.
struct Gles2Names {
  uint32_t next = 1;
};
Gles2Names gles2;
// A failure rule is consulted for the record but a name is still handed out. The lock covers the
// increment, so two threads creating at once get different names.
uint32_t GlNewName(const char* call, std::initializer_list<uint32_t> args) {
  CallFails(call, args);
  LayerLock();
  uint32_t name = gles2.next++;
  LayerUnlock();
  return name;
}
uint32_t GlCreateProgram() { return GlNewName("glCreateProgram", {}); }
uint32_t GlCreateShader(uint32_t type) { return GlNewName("glCreateShader", {type}); }
void GlShaderSource(uint32_t shader, int32_t count, const char* const*, const int32_t*) {
  CallFails("glShaderSource", {shader, static_cast<uint32_t>(count)});
}
void GlCompileShader(uint32_t shader) { CallFails("glCompileShader", {shader}); }
void GlGetShaderiv(uint32_t shader, uint32_t name, int32_t* value) {
  CallFails("glGetShaderiv", {shader, name});
  // The query name is not looked at: compile status reads as true, and any other query also gets
  // 1.
  if (value != nullptr) *value = 1;
}
void GlAttachShader(uint32_t program, uint32_t shader) { CallFails("glAttachShader", {program, shader}); }
void GlBindAttribLocation(uint32_t program, uint32_t index, const char*) {
  CallFails("glBindAttribLocation", {program, index});
}
void GlLinkProgram(uint32_t program) { CallFails("glLinkProgram", {program}); }
void GlGetProgramiv(uint32_t program, uint32_t name, int32_t* value) {
  CallFails("glGetProgramiv", {program, name});
  if (value != nullptr) *value = 1;
}
void GlUseProgram(uint32_t program) { CallFails("glUseProgram", {program}); }
int32_t GlGetUniformLocation(uint32_t program, const char*) {
  CallFails("glGetUniformLocation", {program});
  // 0 is a valid location; GL reserves -1 for a uniform that was not found.
  return 0;
}
void GlUniform4f(int32_t location, float x, float y, float z, float) {
  CallFails("glUniform4f", {static_cast<uint32_t>(location), FloatBits(x), FloatBits(y), FloatBits(z)});
}
void GlEnableVertexAttribArray(uint32_t index) { CallFails("glEnableVertexAttribArray", {index}); }
void GlDrawArrays(uint32_t mode, int32_t first, int32_t count) {
  CallFails("glDrawArrays", {mode, static_cast<uint32_t>(first), static_cast<uint32_t>(count)});
}

// A table ends at the entry whose name is null. Both loops over exports stop only there, so a
// table without it would be read past its end.
struct Export {
  const char* name;
  void* entry;
};
template <typename F>
void* E(F f) {
  return reinterpret_cast<void*>(f);
}
const Export kEglExports[] = {
    {"eglGetDisplay", E(&EglGetDisplay)},       {"eglInitialize", E(&EglInitialize)},
    {"eglTerminate", E(&EglTerminate)},         {"eglGetError", E(&EglGetError)},
    {"eglQueryContext", E(&EglQueryContext)},   {"eglChooseConfig", E(&EglChooseConfig)},
    {"eglCreateContext", E(&EglCreateContext)}, {"eglDestroyContext", E(&EglDestroyContext)},
    {"eglMakeCurrent", E(&EglMakeCurrent)},     {"eglCreateWindowSurface", E(&EglCreateWindowSurface)},
    {"eglDestroySurface", E(&EglDestroySurface)}, {"eglSwapBuffers", E(&EglSwapBuffers)},
    {"eglCreatePbufferSurface", E(&EglCreatePbufferSurface)},
    {nullptr, nullptr},
};
// The entries shared by the three GL tables. The expansion has no trailing comma, so each table
// supplies the one that follows.
#define N7Q_GL_COMMON_EXPORTS                                                                   \
  {"glClear", E(&GlClear)}, {"glClearColor", E(&GlClearColor)}, {"glReadPixels", E(&GlReadPixels)}, \
      {"glGetError", E(&GlGetError)}, {"glViewport", E(&GlViewport)}
const Export kGles1CMExports[] = {
    {"glGetString", E(&GlGetStringCM)}, {"glVertexPointer", E(&GlVertexPointer)}, N7Q_GL_COMMON_EXPORTS, {nullptr, nullptr}};
const Export kGles1CLExports[] = {
    {"glGetString", E(&GlGetStringCL)}, {"glVertexPointer", E(&GlVertexPointer)}, N7Q_GL_COMMON_EXPORTS, {nullptr, nullptr}};
const Export kGles2Exports[] = {
    {"glGetString", E(&GlGetStringV2)}, {"glVertexAttribPointer", E(&GlVertexAttribPointer)}, N7Q_GL_COMMON_EXPORTS,
    {"glCreateProgram", E(&GlCreateProgram)}, {"glCreateShader", E(&GlCreateShader)},
    {"glShaderSource", E(&GlShaderSource)}, {"glCompileShader", E(&GlCompileShader)},
    {"glGetShaderiv", E(&GlGetShaderiv)}, {"glAttachShader", E(&GlAttachShader)},
    {"glBindAttribLocation", E(&GlBindAttribLocation)}, {"glLinkProgram", E(&GlLinkProgram)},
    {"glGetProgramiv", E(&GlGetProgramiv)}, {"glUseProgram", E(&GlUseProgram)},
    {"glGetUniformLocation", E(&GlGetUniformLocation)}, {"glUniform4f", E(&GlUniform4f)},
    {"glEnableVertexAttribArray", E(&GlEnableVertexAttribArray)}, {"glDrawArrays", E(&GlDrawArrays)},
    {nullptr, nullptr}};
#undef N7Q_GL_COMMON_EXPORTS

struct Library {
  const char16_t* name;
  uint32_t bit;
  const Export* exports;
};
const Library kLibraries[] = {
    {u"libEGL.dll", kWinceLibEGL, kEglExports},
    {u"libGLES_CM.dll", kWinceLibGLES_CM, kGles1CMExports},
    {u"libGLES_CL.dll", kWinceLibGLES_CL, kGles1CLExports},
    {u"libGLESv2.dll", kWinceLibGLESv2, kGles2Exports},
};

// The library a module name names (its last component, folded), null for none.
const Library* LibraryNamed(LPCWSTR name) {
  // A path such as \Windows\LIBEGL.DLL is cut to LIBEGL.DLL before the comparison; a name without
  // a slash is compared whole, and one ending in a slash leaves an empty component that matches
  // nothing.
  if (name == nullptr) return nullptr;
  std::u16string full(name);
  size_t slash = full.find_last_of(u"\\/");
  std::u16string last = slash == std::u16string::npos ? full : full.substr(slash + 1);
  for (const Library& l : kLibraries) {
    if (SameFolded(last, l.name)) return &l;
  }
  return nullptr;
}

}  // namespace

bool GlDoublePresent(LPCWSTR name) {
  const Library* l = LibraryNamed(name);
  LayerLock();
  bool present = l != nullptr && (doubles.present & l->bit) != 0;
  LayerUnlock();
  return present;
}

void* GlDoubleEntry(LPCWSTR name, const char* export_name) {
  if (!GlDoublePresent(name) || export_name == nullptr) return nullptr;
  // The second lookup cannot be null, because GlDoublePresent answers true only for a name found
  // in the constant kLibraries. The lock is free again here, which is fine as the tables never
  // change.
  for (const Export* e = LibraryNamed(name)->exports; e->name != nullptr; ++e) {
    // Export names must match in letter case, unlike module names.
    if (strcmp(e->name, export_name) == 0) return e->entry;
  }
  return nullptr;
}

// Also restarts the GL ES 2 numbering at 1, so names given out before a reset will be given again.
void GlDoublesReset() {
  LayerLock();
  doubles = GlDoubleState{};
  gles2 = Gles2Names{};
  LayerUnlock();
}

// Replaces the whole mask rather than adding to it: passing kWinceLibEGL alone makes the three GL
// ES libraries absent.
void WinceGlLibraries(uint32_t present) {
  LayerLock();
  doubles.present = present;
  LayerUnlock();
}

// The numbers are stored unchecked and appear at the next eglInitialize that is not refused.
void WinceEglVersion(int major, int minor) {
  LayerLock();
  doubles.egl_major = major;
  doubles.egl_minor = minor;
  LayerUnlock();
}

void* WinceGlEntry(LPCWSTR library, const char* name) { return GlDoubleEntry(library, name); }

void WinceGlLibrariesInstall() {
  for (const Library& l : kLibraries) {
    if (!GlDoublePresent(reinterpret_cast<LPCWSTR>(l.name))) continue;
    std::vector<WinceLibraryEntry> entries;
    // The closing null entry is left out, as the count is passed instead.
    for (const Export* e = l.exports; e->name != nullptr; ++e) entries.push_back(WinceLibraryEntry{e->name, e->entry});
    std::u16string path = std::u16string(u"\\Windows\\") + l.name;
    // The path and the vector last only for this turn of the loop, while the export names and
    // functions they refer to are static. The layer lock is not held by this function during the
    // call.
    WinceLibraryRegister(reinterpret_cast<LPCWSTR>(path.c_str()), entries.data(), static_cast<int>(entries.size()));
  }
}

}  // namespace wce
