// Libraries: found by path or by name in the executable's folder and then "\Windows", entry
// points by name, loads counted until the last free.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using LibraryTest = WinceTest;

// Counts the calls of First and is not reset between tests. The search test expects 1, so it has
// to be the first to call it.
int first_calls = 0;
intptr_t First() { return ++first_calls; }
// A result other than First's tells which of two libraries an entry came from.
intptr_t Second() { return 2; }

TEST_F(LibraryTest, FoundInTheExecutablesFolderFirstThenWindows) {
  WinceSetModulePath(u"\\Storage Card\\Game\\loader.exe");
  const WinceLibraryEntry windows[] = {{"eglGetDisplay", reinterpret_cast<void*>(&Second)}};
  const WinceLibraryEntry own[] = {{"eglGetDisplay", reinterpret_cast<void*>(&First)}};
  WinceLibraryRegister(u"\\Windows\\libEGL.dll", windows, 1);
  HMODULE m = LoadLibraryW(u"libEGL");
  ASSERT_NE(m, nullptr) << "\".dll\" is added to a bare name";
  EXPECT_EQ(GetProcAddressW(m, u"eglGetDisplay")(), 2);
  // Freed before the second library is registered, so that the next load searches again and does
  // not meet a module still loaded.
  EXPECT_TRUE(FreeLibrary(m));
  // Registered in another case than it is loaded by: file names match whatever their case.
  WinceLibraryRegister(u"\\Storage Card\\Game\\libegl.DLL", own, 1);
  m = LoadLibraryW(u"LIBEGL.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddressW(m, u"eglGetDisplay")(), 1) << "the executable's folder comes first";
  EXPECT_EQ(first_calls, 1);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_NE(LoadLibraryW(u"\\Windows\\libEGL.dll"), nullptr) << "a path names its module";
  // A path is taken as it stands. There is no fall back to the search, though two folders hold a
  // library of that name.
  EXPECT_EQ(LoadLibraryW(u"\\Temp\\libEGL.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
}

TEST_F(LibraryTest, EntryPointsByExactNameAndLoadsCounted) {
  const WinceLibraryEntry entries[] = {{"glClear", reinterpret_cast<void*>(&First)}};
  WinceLibraryRegister(u"\\Windows\\libGLES_CM.dll", entries, 1);
  HMODULE a = LoadLibraryW(u"libGLES_CM.dll");
  HMODULE b = LoadLibraryW(u"libGLES_CM.dll");
  // Loading a loaded library gives the same handle and raises its count to 2.
  ASSERT_EQ(a, b);
  EXPECT_EQ(WinceLibraryLoadCount(u"\\windows\\libgles_cm.dll"), 2);
  EXPECT_EQ(GetProcAddressW(a, u"glclear"), nullptr) << "entry names keep their case";
  EXPECT_EQ(GetLastError(), DWORD{ERROR_PROC_NOT_FOUND});
  EXPECT_EQ(GetProcAddressW(a, u"glClearColor"), nullptr) << "an absent entry";
  // The start of an entry's name is no match, just as the longer name above is none.
  EXPECT_EQ(GetProcAddressW(a, u"glCle"), nullptr);
  // A small number in place of the name pointer is how Windows asks for an entry by ordinal.
  EXPECT_EQ(GetProcAddressW(a, reinterpret_cast<LPCWSTR>(uintptr_t{3})), nullptr) << "no ordinals";
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_NE(GetProcAddressW(a, u"glClear"), nullptr) << "still loaded once";
  // The count goes from 2 to 1 to 0 here. From now on the handle is invalid, for lookups as for a
  // further free.
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(GetProcAddressW(a, u"glClear"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE}) << "unloaded";
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(LibraryTest, ALoadThatFailsLeavesNothingLoaded) {
  WinceLibraryRegister(u"\\Windows\\accel.dll", nullptr, 0);
  WinceLibraryFailLoads(u"\\Windows\\accel.dll", ERROR_NOACCESS);
  EXPECT_EQ(LoadLibraryW(u"accel.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOACCESS});
  EXPECT_EQ(WinceLibraryLoadCount(u"\\Windows\\accel.dll"), 0);
  // Error 0 takes the failure back, and the same library loads.
  WinceLibraryFailLoads(u"\\Windows\\accel.dll", 0);
  EXPECT_NE(LoadLibraryW(u"accel.dll"), nullptr);
}


// What the test's hooks see: every load with its name and answer (a refused one too), every
// free before it is carried out, and nothing once a reset has cleared them.
struct HookSeen {
  std::vector<std::pair<std::u16string, HMODULE>> loads;
  std::vector<std::pair<HMODULE, int>> frees;  // the module and its loads at that moment
};
// Global, because the hooks are lambdas without captures and can reach nothing local to the test.
HookSeen hook_seen;

TEST_F(LibraryTest, TheHooksSeeEachLoadAndFreeUntilAReset) {
  hook_seen = HookSeen{};
  WinceLibraryRegister(u"\\Windows\\libEGL.dll", nullptr, 0);
  wince_hooks.libraryLoaded = [](LPCWSTR name, HMODULE module) { hook_seen.loads.emplace_back(name, module); };
  wince_hooks.libraryFreeing = [](HMODULE module) {
    // The count is read inside the hook: 1 shows that the free has not been carried out yet.
    hook_seen.frees.emplace_back(module, WinceLibraryLoadCount(u"\\Windows\\libEGL.dll"));
  };
  HMODULE m = LoadLibraryW(u"libEGL");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(LoadLibraryW(u"libGLES_CM.dll"), nullptr);
  // Makes the next load fail although the library is registered and loaded, so that the hook gets
  // a null module for a refused call too.
  WinceFailCall("LoadLibraryW", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(LoadLibraryW(u"libEGL"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
  using Load = std::pair<std::u16string, HMODULE>;
  EXPECT_EQ(hook_seen.loads, (std::vector<Load>{{u"libEGL", m}, {u"libGLES_CM.dll", nullptr}, {u"libEGL", nullptr}}));
  EXPECT_EQ(hook_seen.frees, (std::vector<std::pair<HMODULE, int>>{{m, 1}})) << "seen before the free";
  WinceReset();
  // Registered again after the reset so that the load below succeeds and would be noted if a hook
  // were left.
  WinceLibraryRegister(u"\\Windows\\libEGL.dll", nullptr, 0);
  m = LoadLibraryW(u"libEGL");
  FreeLibrary(m);
  EXPECT_EQ(hook_seen.loads.size(), 3u) << "a reset clears the hooks";
  EXPECT_EQ(hook_seen.frees.size(), 1u);
}

}  // namespace
