// The GL module and the GL/EGL bridge against the logging GL library: the table and the slot
// flags against the Khronos prototypes, which libraries load, the version strings, the EGL
// bookkeeping and its lock, and the module's properties.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>

#include "config/config.h"
#include "error_state.h"
#include "export/export_table.h"
#include "gl/gl_module.h"
#include "host/host_gl.h"
#include "memory/memory.h"
#include "module_table.h"
#include "temp_folder.h"
#include "thread_state_fixture.h"
#include "../support/wait_until.h"
#if !defined(__arm__)
#include "host_fake_control.h"
#endif

namespace {

const std::string kLogDir = N7Q_GL_LOG_DIR;
const std::string kFull = kLogDir + "/libn7q_gl_log.so";
const std::string kEs1 = kLogDir + "/libn7q_gl_log_es1.so";
const std::string kNoQuery = kLogDir + "/libn7q_gl_log_noquery.so";
const char* const kMissingLib = "/nonexistent/libn7q_none.so";

// A logging library opened by the test itself, for its controls.
struct LogLibrary {
  void* handle = nullptr;
  void (*reset)() = nullptr;
  void (*setResult)(const char*, uintptr_t) = nullptr;
  void (*setHook)(const char*, void (*)()) = nullptr;
  int (*calls)(const char*) = nullptr;
  int (*lastWords)(const char*, uint32_t*, int) = nullptr;
  explicit LogLibrary(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (!handle) return;
    reset = reinterpret_cast<void (*)()>(dlsym(handle, "GlLogReset"));
    setResult = reinterpret_cast<void (*)(const char*, uintptr_t)>(dlsym(handle, "GlLogSetResult"));
    setHook = reinterpret_cast<void (*)(const char*, void (*)())>(dlsym(handle, "GlLogSetHook"));
    calls = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "GlLogCalls"));
    lastWords = reinterpret_cast<int (*)(const char*, uint32_t*, int)>(dlsym(handle, "GlLogLastWords"));
  }
};

LogLibrary& Full() {
  static LogLibrary lib(kFull);
  return lib;
}

void Set(const char* key, const char* value) { ASSERT_EQ(0, ConfigSet("N7Q", key, value, 1)); }

// Every library key set, so that no host default is tried.
void SetLibraries(const char* es1, const char* es2) {
  Set("OGLES_lib_1", es1);
  Set("OGLES_lib_2", kMissingLib);
  Set("OGLES_lib_3", kMissingLib);
  Set("OGLES2_lib_1", es2);
  Set("OGLES2_lib_2", kMissingLib);
  Set("OGLES2_lib_3", kMissingLib);
}

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Full().handle, nullptr);
    Full().reset();
    unsetenv("N7Q_GLLOG_VERSION");
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModConfig | kModCallbacks));
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
  }
  void TearDown() override {
    ErrorRecordingDisable();
    n7q_test::DetachTestThread();
    ModuleStop(kAllModules);
    GLLibrariesUnload();
    LoaderHeapTerminate();
  }
  GLState* S() { return GLStateGet(); }
};

// ---- The table and the slots ----

template <typename R, typename... A>
constexpr int ArgumentCount(R (*)(A...)) {
  return sizeof...(A);
}
template <typename R, typename... A>
constexpr int ResultBytes(R (*)(A...)) {
  if constexpr (std::is_void_v<R>) return 0;
  else return sizeof(R);
}

TEST(GLTable, WordsFollowTheTableOrder) {
  struct { int word; const char* name; } rows[] = {
      {0, "glAlphaFunc"},       {1, "glClearColor"},     {37, "glTranslatef"},
      {38, "glActiveTexture"},  {143, "glViewport"},     {144, "glPointSizePointerOES"},
      {145, "glAttachShader"},  {228, "glVertexAttribPointer"}, {229, "eglGetError"},
      {253, "eglMakeCurrent"},  {262, "eglGetProcAddress"}};
  for (auto& r : rows) EXPECT_STREQ(kGLFunctionNames[r.word], r.name);
  // Every GL and EGL slot but the four without a function has its word, and only those.
  std::set<std::string> words(kGLFunctionNames, kGLFunctionNames + kGLWordCount);
  EXPECT_EQ(words.size(), size_t(kGLWordCount));
  int bound = 0;
  for (int slot = 0; slot < kExportSlotCount; ++slot) {
    if (!(kExportSlotFlags[slot] & kSlotGL) || ExportSlotIsSpecial(slot)) continue;
    EXPECT_EQ(words.count(kExportSlotNames[slot]), 1u) << kExportSlotNames[slot];
    EXPECT_NE(ExportSlotFunction(slot), ExportSlotFallback(slot)) << kExportSlotNames[slot];
    ++bound;
  }
  EXPECT_EQ(bound, kGLWordCount);
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_eglMakeCurrent), reinterpret_cast<void*>(&GLKeep_eglMakeCurrent));
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qGLGetInt), reinterpret_cast<void*>(&n7qGLGetInt));
}

// The flag byte of each GL and EGL slot follows from its prototype: the result's size, fast
// entry for at most four argument words, no application lock; eglSwapBuffers alone takes
// the lock and the full bridge.
TEST(GLTable, SlotFlagsFollowThePrototypes) {
  struct Row {
    int slot;
    const char* name;
    int arguments, result;
  } rows[] = {
#define N7Q_GL_FUNCTION(word, name, entry) \
  {N7Q_SLOT_##name, #name, ArgumentCount(&::name), ResultBytes(&::name)},
#include "gl/gl_functions.def"
#undef N7Q_GL_FUNCTION
  };
  for (const Row& r : rows) {
    int expected = kSlotGL | r.result | (r.arguments <= 4 ? kSlotFast | kSlotNoLock : kSlotNoLock);
    if (std::string(r.name) == "eglSwapBuffers") expected = kSlotGL | r.result;
    EXPECT_EQ(kExportSlotFlags[r.slot], expected) << r.name;
  }
}

// ---- Loading ----

TEST_F(GLTest, LoadsTheSettingsLibraryAndFillsTheTable) {
  // The host's properties before any library: 0, and an error for an unknown number.
  EXPECT_EQ(HostGLGetInt(0), 0);
  EXPECT_EQ(HostGLGetInt(1), 0);
  EXPECT_EQ(HostGLGetInt(2), 0);
  EXPECT_EQ(HostGLGetInt(3), -1);
  EXPECT_EQ(GetError(kErrGL), 1);
  SetLibraries(kFull.c_str(), kFull.c_str());
  const char* none[3] = {nullptr, nullptr, nullptr};
  ASSERT_EQ(0, GLLoad(none, none));
  EXPECT_EQ(S()->glVersion, 0x101u);
  EXPECT_EQ(S()->eglVersion, 0x101u);
  EXPECT_EQ(S()->libraries[0], Full().handle);
  EXPECT_EQ(S()->libraries[1], nullptr);
  for (int w = 0; w < kGLWordCount; ++w)
    EXPECT_EQ(gl_function_table.words[w], dlsym(Full().handle, kGLFunctionNames[w])) << kGLFunctionNames[w];
  GLLibrariesUnload();
  EXPECT_EQ(S()->libraries[0], nullptr);
  EXPECT_EQ(gl_function_table.words[kGLWord_glClear], reinterpret_cast<void*>(&GLNoLibraryEntry));
}

TEST_F(GLTest, VersionTwoFirstOnlyWithGLESVersion2AndFallsBackToOne) {
  SetLibraries(kFull.c_str(), kFull.c_str());
  Set("GLESVersion", "2");
  const char* none[3] = {nullptr, nullptr, nullptr};
  ASSERT_EQ(0, GLLoad(none, none));
  EXPECT_EQ(S()->glVersion, 0x200u);
  EXPECT_EQ(S()->eglVersion, 0x103u);
  // No ES 2.0 library: the 1.x attempt follows.
  Set("OGLES2_lib_1", kEs1.c_str());
  Set("OGLES_lib_1", kEs1.c_str());
  ASSERT_EQ(0, GLLoad(none, none));
  EXPECT_EQ(S()->glVersion, 0x101u);
  // Any other value counts as 1; 2 comes second.
  Set("GLESVersion", "3");
  Set("OGLES2_lib_1", kFull.c_str());
  Set("OGLES_lib_1", kMissingLib);
  ASSERT_EQ(0, GLLoad(none, none));
  EXPECT_EQ(S()->glVersion, 0x200u);
}

TEST_F(GLTest, AMissingSettingsLibraryIsNotReplacedByTheDefault) {
  Set("OGLES_lib_1", kMissingLib);
  std::string second = kEs1;
  const char* defaults1[3] = {kFull.c_str(), second.c_str(), nullptr};
  const char* none[3] = {nullptr, nullptr, nullptr};
  ASSERT_EQ(0, GLLoad(defaults1, none));
  void* es1 = dlopen(kEs1.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(es1, nullptr);
  dlclose(es1);
  EXPECT_EQ(S()->libraries[0], es1) << "the next library that loads is handle 1";
  EXPECT_EQ(S()->libraries[1], nullptr);
  // The first hit in handle order fills a word; a name no library has gets GLMissingEntry.
  EXPECT_EQ(gl_function_table.words[kGLWord_glIsTexture], reinterpret_cast<void*>(&GLMissingEntry));
  EXPECT_EQ(kGLSlotEntry_glIsTexture(7), 0);
  EXPECT_NE(kGLSlotEntry_glIsBuffer(7), 0);
}

TEST_F(GLTest, LibrariesWithoutTheNeededEntriesAreRefused) {
  const char* none[3] = {nullptr, nullptr, nullptr};
  struct { const char* es1; const char* es2; } rows[] = {
      {kNoQuery.c_str(), kNoQuery.c_str()},  // no eglQueryContext
      {kEs1.c_str(), kMissingLib},  // 1.x tried second: has glVertexPointer, so it loads
      {kMissingLib, kMissingLib}};
  for (auto& r : rows) {
    SetLibraries(r.es1, r.es2);
    Set("GLESVersion", "2");
    int result = GLLoad(none, none);
    EXPECT_EQ(result, r.es1 == kEs1.c_str() ? 0 : 1) << r.es1;
    if (result) {
      EXPECT_EQ(S()->libraries[0], nullptr);
      EXPECT_EQ(S()->glVersion, 0u);
      EXPECT_EQ(gl_function_table.words[kGLWord_glClear], reinterpret_cast<void*>(&GLNoLibraryEntry));
    }
    GLLibrariesUnload();
  }
  // ES 2.0 alone needs glVertexAttribPointer.
  SetLibraries(kMissingLib, kEs1.c_str());
  Set("GLESVersion", "2");
  EXPECT_EQ(1, GLLoad(none, none));
}

TEST_F(GLTest, ARelativePathWithAFolderIsRefused) {
  std::string folder = n7q_test::MakeTempFolder("n7q_gl_");
  ASSERT_EQ(0, system(("mkdir -p " + folder + "/sub && cp " + kFull + " " + folder + "/sub/libgl.so").c_str()));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(0, chdir(folder.c_str()));
  const char* none[3] = {nullptr, nullptr, nullptr};
#if !defined(__arm__)
  n7q_test::debug_output.clear();
#endif
  for (const char* relative : {"sub/libgl.so", "./sub/libgl.so", "sub\\libgl.so"}) {
    SetLibraries(relative, kMissingLib);
    EXPECT_EQ(1, GLLoad(none, none)) << relative;
  }
#if !defined(__arm__)
  EXPECT_NE(n7q_test::debug_output.find("GL: OGLES_lib_1 refused: a library path with a folder must be absolute: sub/libgl.so"),
            std::string::npos)
      << n7q_test::debug_output;
#endif
  // An absolute path loads; so does a bare name, found where the system looks for libraries.
  SetLibraries((folder + "/sub/libgl.so").c_str(), kMissingLib);
  EXPECT_EQ(0, GLLoad(none, none));
  GLLibrariesUnload();
  SetLibraries("libn7q_gl_log.so", kMissingLib);
  EXPECT_EQ(0, GLLoad(none, none));
  EXPECT_EQ(S()->libraries[0], Full().handle);
  ASSERT_EQ(0, chdir(cwd));
  n7q_test::RemoveTree(folder);
}

TEST_F(GLTest, APathLongerThanTheBufferIsRefusedNotCut) {
  std::string folder = n7q_test::MakeTempFolder("n7q_gl_");
  // A link whose path is 127 characters: the most the buffer holds.
  std::string link = folder + "/" + std::string(127 - folder.size() - 1, 'l');
  ASSERT_EQ(link.size(), 127u);
  ASSERT_EQ(0, symlink(kFull.c_str(), link.c_str()));
  const char* none[3] = {nullptr, nullptr, nullptr};
  SetLibraries(link.c_str(), kMissingLib);
  EXPECT_EQ(0, GLLoad(none, none));
  GLLibrariesUnload();
  // One more character: cut to 127 it would name the link.
  SetLibraries((link + "x").c_str(), kMissingLib);
  EXPECT_EQ(1, GLLoad(none, none));
  n7q_test::RemoveTree(folder);
}

// ---- Version strings ----

TEST_F(GLTest, VersionStrings) {
  SetLibraries(kFull.c_str(), kFull.c_str());
  const char* none[3] = {nullptr, nullptr, nullptr};
  ASSERT_EQ(0, GLLoad(none, none));
  // Before any context the version is not settled and stays the loaded one.
  EXPECT_EQ(1, GLVersionDetect());
  EXPECT_EQ(0, Full().calls("glGetString"));
  ASSERT_NE(kGLSlotEntry_eglCreateContext(nullptr, nullptr, nullptr, nullptr), nullptr);
  struct { const char* text; int settled; GLVersion version; } rows[] = {
      {"OpenGL ES-CM 1.1", 0, 0x101},
      {"OpenGL ES 2.0 build 1.3.14@2731", 0, 0x200},
      {"OpenGL ES 3.2 Mesa 22.3.6", 0, 0x302},
      {"OpenGL ES 12345.6789", 0, 123 * 256 + 678},
      {"version 7", 0, 0x700},
      {"OpenGL ES", 1, 0},
      {nullptr, 1, 0}};
  for (auto& r : rows) {
    if (r.text) setenv("N7Q_GLLOG_VERSION", r.text, 1);
    else unsetenv("N7Q_GLLOG_VERSION");
    S()->glVersion = 0;
    EXPECT_EQ(GLVersionDetect(), r.settled) << (r.text ? r.text : "NULL");
    if (!r.settled) {
      EXPECT_EQ(S()->glVersion, r.version) << r.text;
    }
  }
  // GLForceDLLVersion wins over the string.
  setenv("N7Q_GLLOG_VERSION", "OpenGL ES 2.0", 1);
  Set("GLForceDLLVersion", "0x10a");
  int before = Full().calls("glGetString");
  EXPECT_EQ(GLVersionDetect(), 0);
  EXPECT_EQ(S()->glVersion, 0x10au);
  EXPECT_EQ(Full().calls("glGetString"), before);
  unsetenv("N7Q_GLLOG_VERSION");
}

// ---- The module ----

TEST_F(GLTest, ModuleOffWithoutAUsableLibrary) {
  SetLibraries(kNoQuery.c_str(), kMissingLib);
  EXPECT_EQ(0, ModuleStart(kModGL));  // optional: its failure stops nothing
  EXPECT_FALSE(ModuleIsStarted(kModGL));
  EXPECT_FALSE(GLAvailable());
  EXPECT_EQ(n7qGLGetInt(kGLPropGLVersion), 0);
  EXPECT_EQ(n7qGLGetInt(kGLPropEGLVersion), 0);
  EXPECT_EQ(n7qGLGetInt(kGLPropSuspendOnSuspend), -1);
  EXPECT_EQ(GetError(kErrGL), 1);
  ExportTableDesc desc{};
  ASSERT_EQ(0, ExportTableBuild(&desc));
  for (int slot = 0; slot < kExportRuntimeFirst; ++slot)
    EXPECT_EQ(desc.functions[slot], reinterpret_cast<void*>(&GLMissingEntry)) << kExportSlotNames[slot];
  ExportTableFree(&desc);
}

TEST_F(GLTest, ModuleOnAnswersItsPropertiesAndSettlesTheVersion) {
  SetLibraries(kFull.c_str(), kMissingLib);
  Set("GLSuspendOnSuspend", "1");
  setenv("N7Q_GLLOG_VERSION", "OpenGL ES-CM 1.0", 1);
  ASSERT_EQ(0, ModuleStart(kModGL));
  ASSERT_TRUE(ModuleIsStarted(kModGL));
  EXPECT_TRUE(GLAvailable());
  EXPECT_EQ(n7qGLGetInt(kGLPropGLVersion), 0x101) << "no context yet: the loaded version";
  EXPECT_EQ(n7qGLGetInt(kGLPropEGLVersion), 0x101);
  EXPECT_EQ(n7qGLGetInt(kGLPropSuspendOnSuspend), 1);
  EXPECT_EQ(GLSuspendOnSuspend(), 1);
  EXPECT_EQ(n7qGLGetInt(3), -1);
  EXPECT_EQ(GetError(kErrGL), 1);
  ExportTableDesc desc{};
  ASSERT_EQ(0, ExportTableBuild(&desc));
  EXPECT_EQ(desc.functions[N7Q_SLOT_glClear], reinterpret_cast<void*>(kGLSlotEntry_glClear));
  EXPECT_EQ(desc.functions[N7Q_SLOT_glWeightPointerOES], reinterpret_cast<void*>(&GLMissingEntry));
  ExportTableFree(&desc);
  // The first query after a context exists settles it; later ones do not ask again.
  ASSERT_NE(kGLSlotEntry_eglCreateContext(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(n7qGLGetInt(kGLPropGLVersion), 0x100);
  setenv("N7Q_GLLOG_VERSION", "OpenGL ES 2.0", 1);
  EXPECT_EQ(n7qGLGetInt(kGLPropGLVersion), 0x100);
  EXPECT_EQ(Full().calls("glGetString"), 1);
  unsetenv("N7Q_GLLOG_VERSION");
  // The stop destroys the remembered context, terminates the display and unloads.
  void* display = kGLSlotEntry_eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(1));
  kGLSlotEntry_eglInitialize(display, nullptr, nullptr);
  ModuleStop(kModGL);
  EXPECT_EQ(Full().calls("eglDestroyContext"), 1);
  EXPECT_EQ(Full().calls("eglTerminate"), 1);
  uint32_t words[4];
  ASSERT_EQ(Full().lastWords("eglTerminate", words, 4), 1);
  EXPECT_EQ(words[0], uint32_t(reinterpret_cast<uintptr_t>(display)));
  EXPECT_EQ(S()->libraries[0], nullptr);
  EXPECT_EQ(n7qGLGetInt(kGLPropGLVersion), 0);
}

// ---- EGL bookkeeping ----

class EglTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    SetLibraries(kFull.c_str(), kMissingLib);
    ASSERT_EQ(0, ModuleStart(kModGL));
    ASSERT_TRUE(ModuleIsStarted(kModGL));
  }
  EGLSurface Window(uintptr_t value) {
    Full().setResult("eglCreateWindowSurface", value);
    return kGLSlotEntry_eglCreateWindowSurface(nullptr, nullptr, 0, nullptr);
  }
  EGLSurface Ring(int i) { return S()->windowSurfaces[i]; }
  static EGLSurface P(uintptr_t v) { return reinterpret_cast<EGLSurface>(v); }
};

TEST_F(EglTest, AContextNotMadeHereIsRefusedWithoutReachingTheLibrary) {
  EGLContext made = kGLSlotEntry_eglCreateContext(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(S()->eglContext, made);
  EXPECT_EQ(kGLSlotEntry_eglMakeCurrent(nullptr, nullptr, nullptr, P(0x1234)), EGL_FALSE);
  EXPECT_EQ(Full().calls("eglMakeCurrent"), 0);
  EXPECT_EQ(S()->contextCurrent, 0);
  EXPECT_NE(kGLSlotEntry_eglMakeCurrent(nullptr, nullptr, nullptr, made), EGL_FALSE);
  EXPECT_EQ(S()->contextCurrent, 1);
#if !defined(__arm__)
  EXPECT_EQ(n7q_test::surface_gl_bind_context, made) << "the host binds the surface first";
#endif
  // No context: the library decides, and nothing is current afterwards.
  EXPECT_NE(kGLSlotEntry_eglMakeCurrent(nullptr, nullptr, nullptr, nullptr), EGL_FALSE);
  EXPECT_EQ(S()->contextCurrent, 0);
  // A failed make-current changes nothing and answers 0.
  kGLSlotEntry_eglMakeCurrent(nullptr, nullptr, nullptr, made);
  Full().setResult("eglMakeCurrent", 0);
  EXPECT_EQ(kGLSlotEntry_eglMakeCurrent(nullptr, nullptr, nullptr, nullptr), EGL_FALSE);
  EXPECT_EQ(S()->contextCurrent, 1);
  // Destroying it forgets it.
  EXPECT_NE(kGLSlotEntry_eglDestroyContext(nullptr, made), EGL_FALSE);
  EXPECT_EQ(S()->eglContext, nullptr);
  EXPECT_EQ(S()->contextCurrent, 0);
}

TEST_F(EglTest, AFailedCreateLeavesTheGoodContextUsable) {
  EGLContext good = kGLSlotEntry_eglCreateContext(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(good, nullptr);
  Full().setResult("eglCreateContext", 0);
  EXPECT_EQ(kGLSlotEntry_eglCreateContext(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(kGLSlotEntry_eglMakeCurrent(nullptr, nullptr, nullptr, good), EGL_FALSE);
  EXPECT_EQ(Full().calls("eglMakeCurrent"), 1);
}

TEST_F(EglTest, WindowSurfaceRing) {
  for (uintptr_t s = 1; s <= 5; ++s) ASSERT_EQ(Window(s * 16), P(s * 16));
  // The fifth went into slot 0.
  EXPECT_EQ(Ring(0), P(80));
  EXPECT_EQ(Ring(1), P(32));
  EXPECT_EQ(S()->nextSurface, 1);
  // Destroying the newest moves the index back to its slot; an older one only clears it.
  kGLSlotEntry_eglDestroySurface(nullptr, P(80));
  EXPECT_EQ(Ring(0), nullptr);
  EXPECT_EQ(S()->nextSurface, 0);
  kGLSlotEntry_eglDestroySurface(nullptr, P(48));
  EXPECT_EQ(Ring(2), nullptr);
  EXPECT_EQ(S()->nextSurface, 0);
  EXPECT_EQ(Window(96), P(96));
  EXPECT_EQ(Ring(0), P(96));
  // A surface not in the ring is forwarded and changes nothing.
  kGLSlotEntry_eglDestroySurface(nullptr, P(999));
  EXPECT_EQ(Full().calls("eglDestroySurface"), 3);
  EXPECT_EQ(S()->nextSurface, 1);
}

TEST_F(EglTest, AFailedWindowSurfaceTakesNoSlotAndANullDestroyChangesNothing) {
  ASSERT_EQ(Window(16), P(16));
  EXPECT_EQ(Window(0), nullptr);
  EXPECT_EQ(S()->nextSurface, 1);
  kGLSlotEntry_eglDestroySurface(nullptr, nullptr);
  EXPECT_EQ(S()->nextSurface, 1);
  EXPECT_EQ(Window(32), P(32));
  EXPECT_EQ(Ring(0), P(16));
  EXPECT_EQ(Ring(1), P(32));
  EXPECT_EQ(S()->nextSurface, 2);
  // Both destroyed, oldest first: the index is back at 1, after an empty slot 0, which a null
  // surface must not be taken for.
  kGLSlotEntry_eglDestroySurface(nullptr, P(16));
  kGLSlotEntry_eglDestroySurface(nullptr, P(32));
  ASSERT_EQ(S()->nextSurface, 1);
  kGLSlotEntry_eglDestroySurface(nullptr, nullptr);
  EXPECT_EQ(S()->nextSurface, 1);
}

TEST_F(EglTest, DisplayIsRememberedAndForgotten) {
  EGLDisplay display = kGLSlotEntry_eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(0x55));
  uint32_t words[4];
  ASSERT_EQ(Full().lastWords("eglGetDisplay", words, 4), 1);
  EXPECT_EQ(words[0], 0x55u);
  // A null native display is the host's.
#if !defined(__arm__)
  n7q_test::gl_native_display = 0x7788;
#endif
  kGLSlotEntry_eglGetDisplay(nullptr);
  Full().lastWords("eglGetDisplay", words, 4);
  EXPECT_EQ(words[0], uint32_t(HostGLGetNativeDisplay()));
#if !defined(__arm__)
  EXPECT_EQ(words[0], 0x7788u);
  n7q_test::gl_native_display = 0;
#endif
  kGLSlotEntry_eglInitialize(display, nullptr, nullptr);
  EXPECT_EQ(S()->eglDisplay, display);
  EGLContext context = kGLSlotEntry_eglCreateContext(display, nullptr, nullptr, nullptr);
  kGLSlotEntry_eglMakeCurrent(display, nullptr, nullptr, context);
  ASSERT_EQ(S()->contextCurrent, 1);
  kGLSlotEntry_eglTerminate(display);
  EXPECT_EQ(S()->eglDisplay, nullptr);
  EXPECT_EQ(S()->contextCurrent, 0);
  EXPECT_EQ(Full().calls("eglTerminate"), 1);
  // With no display remembered, the stop terminates nothing more.
  ModuleStop(kModGL);
  EXPECT_EQ(Full().calls("eglTerminate"), 1);
  EXPECT_EQ(Full().calls("eglDestroyContext"), 0);
}

// The EGL entries run without the application lock; their bookkeeping takes turns.
std::atomic<int> hook_entered{0};
std::atomic<int> other_reached{0};
void SlowCreate() {
  if (hook_entered.fetch_add(1) != 0) return;  // only the first caller waits
  std::thread other([] {
    kGLSlotEntry_eglCreateWindowSurface(nullptr, nullptr, 2, nullptr);
    other_reached = 1;
  });
  // The other thread's entry must wait for this one to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Full().calls("eglCreateWindowSurface"), 1) << "a second entry ran inside the first";
  other.detach();
}

TEST_F(EglTest, BookkeepingEntriesTakeTurns) {
  hook_entered = 0;
  other_reached = 0;
  Full().setHook("eglCreateWindowSurface", &SlowCreate);
  kGLSlotEntry_eglCreateWindowSurface(nullptr, nullptr, 1, nullptr);
  EXPECT_TRUE(WaitUntil("the other thread to reach the entry", [] { return other_reached != 0; }));
  EXPECT_EQ(other_reached, 1);
  EXPECT_EQ(S()->nextSurface, 2);
  Full().setHook("eglCreateWindowSurface", nullptr);
}

}  // namespace
