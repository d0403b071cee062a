// The data folder is the executable's folder; a path the system had to cut, or a folder that
// does not fit, is reported (once) and refused, never handed on cut. A long file name in a
// folder that fits is no reason to refuse.

#include <gtest/gtest.h>

#include <string>

#include "host/host_platform.h"
#include "host_fixture.h"
#include "startup/loader_state.h"
#include "wince_api.h"
#include "wince_control.h"

using namespace wce;

namespace {

// A module path of exactly n units: "\" then a folder of 'f's, then "\g.exe".
std::u16string PathOfLength(size_t n) {
  std::u16string path = u"\\" + std::u16string(n - 7, u'f') + u"\\g.exe";
  EXPECT_EQ(path.size(), n);
  return path;
}

// "\Games" (6 characters) and a file name that makes the path n units long.
std::u16string LongNameOfLength(size_t n) {
  std::u16string path = u"\\Games\\" + std::u16string(n - 11, u'n') + u".exe";
  EXPECT_EQ(path.size(), n);
  return path;
}

struct FolderRow {
  const char* name;
  std::u16string path;
  uint32_t size;
  int result;
  std::string folder;
  bool reported;
};

class FolderTest : public WinceHostTest {};

TEST_F(FolderTest, Table) {
  const FolderRow rows[] = {
      {"a folder", u"\\Storage Card\\Games\\loader_wince.exe", 4096, 0, "\\Storage Card\\Games", false},
      {"the top", u"\\loader_wince.exe", 4096, 0, "", false},
      {"latin-1", u"\\Spi\u00e9le\\n7q.exe", 4096, 0, "\\Spi\xE9le", false},
      {"beyond latin-1 narrows to ?", u"\\\u20ac\\n7q.exe", 4096, 0, "\\?", false},
      {"127 units fit", PathOfLength(127), 4096, 0, "\\" + std::string(120, 'f'), false},
      {"a folder of 127 characters", PathOfLength(133), 4096, 0, "\\" + std::string(126, 'f'), false},
      {"a folder of 128 characters", PathOfLength(134), 4096, 1, "", true},
      {"a long file name", LongNameOfLength(200), 4096, 0, "\\Games", false},
      {"the longest path the system has", LongNameOfLength(259), 4096, 0, "\\Games", false},
      {"a path the system had to cut", LongNameOfLength(260), 4096, 1, "", true},
      {"the folder and its end fit", u"\\abc\\n7q.exe", 5, 0, "\\abc", false},
      {"one byte short", u"\\abc\\n7q.exe", 4, 1, "", true},
  };
  for (const FolderRow& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    WinceSetModulePath(row.path.c_str());
    std::string out(4096, '#');
    EXPECT_EQ(HostPlatformCurrentFolder(out.data(), row.size), row.result);
    EXPECT_EQ(std::string(out.c_str()), row.folder);
    EXPECT_EQ(Recorded().reports.size(), row.reported ? 1u : 0u);
    auto asked = CallsNamed({"GetModuleFileNameW"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].args[1], 260u) << "asked with room for MAX_PATH";
  }
}

TEST_F(FolderTest, ThePathTheSystemCannotGiveIsReported) {
  WinceFailCall("GetModuleFileNameW", 1, ERROR_INSUFFICIENT_BUFFER);
  char out[64] = "#";
  EXPECT_EQ(HostPlatformCurrentFolder(out, sizeof(out)), 1);
  EXPECT_EQ(out[0], 0);
  ASSERT_EQ(Recorded().reports.size(), 1u);
}

// The File module's start, the drive set-up and the exit status each ask; the user is told once.
TEST_F(FolderTest, AFolderThatDoesNotFitStopsTheDriveSetUpAndIsReportedOnce) {
  WinceSetModulePath(PathOfLength(134).c_str());
  EXPECT_EQ(DrivesSetup(), 1);
  char out[4096];
  EXPECT_EQ(HostPlatformCurrentFolder(out, sizeof out), 1);
  EXPECT_EQ(DrivesSetup(), 1);
  ASSERT_EQ(Recorded().reports.size(), 1u);
  EXPECT_EQ(Recorded().reports[0],
            "Can't use the program's folder \\" + std::string(127, 'f') + ": it is longer than 127 characters");
}

TEST_F(FolderTest, ACutPathIsReported) {
  WinceSetModulePath(LongNameOfLength(300).c_str());
  EXPECT_EQ(DrivesSetup(), 1);
  ASSERT_EQ(Recorded().reports.size(), 1u);
  EXPECT_EQ(Recorded().reports[0], "Can't find the program's folder: its path is longer than 259 characters");
}

}  // namespace
