// The shared-library roles: loading by a path in another letter case, symbols, closing, and
// the failure text that is fetched once per failed call.
#include "host/host_library.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

std::string ProbeLibraryPath() { return N7Q_PROBE_LIBRARY; }

// A copy of the probe library under a mixed-case name in a folder of its own.
struct MixedCaseLibrary {
  std::string folder = n7q_test::MakeTempFolder("n7q_library_");
  std::string path = folder + "/LibProbe.SO";
  MixedCaseLibrary() {
    std::string cmd = "cp '" + ProbeLibraryPath() + "' '" + path + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  ~MixedCaseLibrary() { n7q_test::RemoveTree(folder); }
};

TEST(HostLibrary, OpensUnderOtherLetterCasesAndCallsASymbol) {
  MixedCaseLibrary lib;
  for (const char* name : {"/libprobe.so", "/LIBPROBE.so", "/LibProbe.SO"}) {
    void* handle = HostLibraryOpen((lib.folder + name).c_str());
    ASSERT_NE(handle, nullptr) << name << ": " << HostLibraryError();
    auto answer = reinterpret_cast<int (*)(int)>(HostLibrarySymbol(handle, "ProbeLibraryAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(5), 16);
    EXPECT_EQ(HostLibrarySymbol(handle, "NoSuchSymbol"), nullptr);
    EXPECT_NE(std::string(HostLibraryError()).find("NoSuchSymbol"), std::string::npos);
    EXPECT_EQ(HostLibraryClose(handle), 0);
  }
}

TEST(HostLibrary, FailureTextIsKeptUntilTheNextCall) {
  MixedCaseLibrary lib;
  std::string missing = lib.folder + "/missing_library.so";
  EXPECT_EQ(HostLibraryOpen(missing.c_str()), nullptr);
  std::string first = HostLibraryError();
  EXPECT_NE(first.find("missing_library.so"), std::string::npos) << first;
  // dlerror would answer NULL the second time; the role answers the same text again.
  EXPECT_EQ(std::string(HostLibraryError()), first);
  EXPECT_EQ(HostLibraryClose(nullptr), 1);
  EXPECT_NE(std::string(HostLibraryError()), first);
}

TEST(HostLibrary, PathLongerThanTheBufferIsRefusedNotCut) {
  MixedCaseLibrary lib;
  // The first 4095 characters of this path name the real library: cut short, it would load.
  std::string longPath = std::string(4095 - lib.path.size(), '/') + lib.path + ".other";
  EXPECT_EQ(HostLibraryOpen(longPath.c_str()), nullptr);
  EXPECT_NE(std::string(HostLibraryError()), "");
  std::string fits = std::string(4095 - lib.path.size(), '/') + lib.path;
  void* handle = HostLibraryOpen(fits.c_str());
  EXPECT_NE(handle, nullptr) << HostLibraryError();
  if (handle) {
    EXPECT_EQ(HostLibraryClose(handle), 0);
  }
}

}  // namespace
