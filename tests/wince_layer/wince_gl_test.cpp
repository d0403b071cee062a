// The display driver's GL ES and EGL libraries as doubles: which are there, what they export,
// the EGL version eglInitialize reports, their calls in the log and their refusals.

#include <gtest/gtest.h>

#include <string>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using GlDoublesTest = WinceTest;

// WinceGlEntry gives back an untyped pointer, so each test casts it to one of these before
// calling. The compiler can't check the cast: a signature changed in a double must be changed here
// too.
typedef void* (*GetDisplayFn)(uintptr_t);
typedef unsigned (*InitializeFn)(void*, int32_t*, int32_t*);
typedef int32_t (*GetErrorFn)();
typedef const char* (*GetStringFn)(uint32_t);

TEST_F(GlDoublesTest, EachLibraryExportsItsOwnEntries) {
  struct Row {
    const char16_t* library;
    const char* name;
    bool exported;
  };
  // The rows show that a library is found whatever its letter case and with a directory in front.
  // glVertexPointer belongs to the two 1.x libraries and glVertexAttribPointer to libGLESv2.dll,
  // and libGLES.dll is no double at all, so even glGetString is null there.
  const Row kRows[] = {
      {u"libEGL.dll", "eglInitialize", true},        {u"libEGL.dll", "glGetString", false},
      {u"LIBEGL.DLL", "eglSwapBuffers", true},       {u"\\Windows\\libEGL.dll", "eglGetDisplay", true},
      {u"libGLES_CM.dll", "glVertexPointer", true},  {u"libGLES_CM.dll", "glVertexAttribPointer", false},
      {u"libGLES_CL.dll", "glVertexPointer", true},  {u"libGLESv2.dll", "glVertexAttribPointer", true},
      {u"libGLESv2.dll", "glVertexPointer", false},  {u"libGLES.dll", "glGetString", false},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(WinceGlEntry(reinterpret_cast<LPCWSTR>(row.library), row.name) != nullptr, row.exported) << row.name;
  }
}

TEST_F(GlDoublesTest, AnAbsentLibraryExportsNothing) {
  // Clearing one bit of the mask takes away that library alone; a mask of 0 takes away them all.
  WinceGlLibraries(kWinceLibAllGL & ~kWinceLibEGL);
  EXPECT_EQ(WinceGlEntry(u"libEGL.dll", "eglInitialize"), nullptr);
  EXPECT_NE(WinceGlEntry(u"libGLES_CM.dll", "glGetString"), nullptr);
  WinceGlLibraries(0);
  EXPECT_EQ(WinceGlEntry(u"libGLES_CM.dll", "glGetString"), nullptr);
}

TEST_F(GlDoublesTest, InitializeReportsTheSetVersionAndIsLogged) {
  WinceEglVersion(1, 5);
  auto get_display = reinterpret_cast<GetDisplayFn>(WinceGlEntry(u"libEGL.dll", "eglGetDisplay"));
  auto initialize = reinterpret_cast<InitializeFn>(WinceGlEntry(u"libEGL.dll", "eglInitialize"));
  void* display = get_display(0);
  // Both start at 0, so the 1 and 5 checked below can only have come from the call.
  int32_t major = 0, minor = 0;
  ASSERT_EQ(initialize(display, &major, &minor), 1u);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 5);
  EXPECT_EQ(WinceCallsOf("eglGetDisplay"), 1);
  EXPECT_EQ(WinceCallsOf("eglInitialize"), 1);
  // The log runs oldest first, so the newest call sits at count - 1. Its arguments are kept as 32
  // bits, which is why the display pointer is cut to its low half on a 64-bit host before the
  // comparison.
  WinceCall last = WinceCallAt(WinceCallCount() - 1);
  EXPECT_STREQ(last.name, "eglInitialize");
  EXPECT_EQ(last.args[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(display)));
}

TEST_F(GlDoublesTest, ARefusedInitializeLeavesAnError) {
  auto initialize = reinterpret_cast<InitializeFn>(WinceGlEntry(u"libEGL.dll", "eglInitialize"));
  auto get_error = reinterpret_cast<GetErrorFn>(WinceGlEntry(u"libEGL.dll", "eglGetError"));
  void* display = reinterpret_cast<GetDisplayFn>(WinceGlEntry(u"libEGL.dll", "eglGetDisplay"))(0);
  // Set after eglGetDisplay has run; the 1 picks the next eglInitialize. The caller sees the
  // refusal as a 0 return and an EGL error, not as ERROR_GEN_FAILURE.
  WinceFailCall("eglInitialize", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(initialize(display, nullptr, nullptr), 0u);
  // Reading the error also resets it, so the order of these two reads matters: 0x3001 first, then
  // 0x3000.
  EXPECT_EQ(get_error(), 0x3001);
  EXPECT_EQ(get_error(), 0x3000) << "read once";
}

TEST_F(GlDoublesTest, InstalledDoublesLoadByName) {
  WinceGlLibraries(kWinceLibAllGL & ~kWinceLibGLES_CL);
  WinceGlLibrariesInstall();
  HMODULE egl = LoadLibraryW(u"libEGL.dll");
  ASSERT_NE(egl, nullptr);
  // The same address by both routes: code that loads the library by name reaches the very doubles
  // that WinceGlEntry hands out.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(egl, u"eglInitialize")), WinceGlEntry(u"libEGL.dll", "eglInitialize"));
  EXPECT_EQ(GetProcAddressW(egl, u"glGetString"), nullptr);
  EXPECT_EQ(LoadLibraryW(u"libGLES_CL.dll"), nullptr) << "absent";
  HMODULE v2 = LoadLibraryW(u"libGLESv2.dll");
  ASSERT_NE(v2, nullptr);
  EXPECT_NE(GetProcAddressW(v2, u"glVertexAttribPointer"), nullptr);
  FreeLibrary(egl);
  FreeLibrary(v2);
}

TEST_F(GlDoublesTest, EachGlLibraryNamesItsVersion) {
  struct Row {
    // A std::string makes EXPECT_EQ compare the text; two plain char pointers would be compared by
    // address.
    const char16_t* library;
    std::string version;
  };
  for (Row row : {Row{u"libGLES_CM.dll", "OpenGL ES-CM 1.1"}, Row{u"libGLES_CL.dll", "OpenGL ES-CL 1.0"},
                  Row{u"libGLESv2.dll", "OpenGL ES 2.0"}}) {
    // The entry is looked up anew in each library, because each one's glGetString answers with its
    // own version.
    auto get_string = reinterpret_cast<GetStringFn>(WinceGlEntry(reinterpret_cast<LPCWSTR>(row.library), "glGetString"));
    ASSERT_NE(get_string, nullptr);
    EXPECT_EQ(get_string(0x1F02), row.version);
  }
}

}  // namespace
