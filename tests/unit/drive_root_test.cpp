// A drive root set from a short-lived buffer stays valid after the buffer is reused.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "files/file_module.h"
#include "host/host_file.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {

// Sets drive roots with FileDriveSetRoot, then looks drives up by path prefix and reads their host
// folders back. One test overwrites the caller's buffer after the call; the other sets the four
// fixed drives one at a time and then tries ids that must have no effect. Both need the heap and
// modules started first, and stop them in reverse order.
TEST(DriveRoot, IsCopiedNotReferenced) {
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  char folder[64];
  strcpy(folder, "/tmp/some-long-folder-name-for-the-ram-drive");
  FileDriveSetRoot(kDriveRam, folder);
  memset(folder, 'x', sizeof(folder) - 1);
  folder[sizeof(folder) - 1] = 0;
  int ram = FileDriveIndex("ram://a.txt");
  ASSERT_GE(ram, 0);
  EXPECT_STREQ("/tmp/some-long-folder-name-for-the-ram-drive", FileDriveHostRoot(ram));
  FileDriveSetRoot(kDriveRam, nullptr);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

// Each fixed drive id reaches its own prefix; the extra drives and other ids are not the
// host's to set.
TEST(DriveRoot, EachFixedDriveIdSetsItsOwnPrefix) {
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  auto Root = [](int drive) {
    const char* root = FileDriveHostRoot(drive);
    // A drive without a root gives null, which std::string cannot be built from.
    return std::string(root ? root : "(none)");
  };
  for (int drive : {kDriveRom, kDriveRam, kDriveRst, kDriveTmp}) {
    // The id is part of the folder name, so a root stored under the wrong drive would be noticed.
    std::string folder = "/tmp/drive-" + std::to_string(drive);
    FileDriveSetRoot(drive, folder.c_str());
    std::string path = std::string(kDrivePrefix[drive]) + "a.txt";
    EXPECT_EQ(drive, FileDriveIndex(path.c_str())) << path;
    EXPECT_EQ(folder, Root(drive)) << path;
    for (int other : {kDriveRom, kDriveRam, kDriveRst, kDriveTmp}) {
      if (other != drive) {
        EXPECT_EQ("(none)", Root(other)) << path << " set " << other;
      }
    }
    // Clearing the root makes the prefix unknown again, and the next drive's pass relies on
    // finding this one unset.
    FileDriveSetRoot(drive, nullptr);
    EXPECT_EQ(-1, FileDriveIndex(path.c_str())) << path;
  }
  for (int drive : {-1, int(kDriveExtra0), int(kDriveExtra1), 7}) {
    FileDriveSetRoot(drive, "/tmp/not-a-fixed-drive");
    EXPECT_EQ("(none)", Root(kDriveExtra0)) << drive;
    EXPECT_EQ("(none)", Root(kDriveExtra1)) << drive;
  }
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

}  // namespace
