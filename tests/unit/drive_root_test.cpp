// A drive root set from a short-lived buffer stays valid after the buffer is reused.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "files/file_module.h"
#include "host/host_file.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {

TEST(DriveRoot, IsCopiedNotReferenced) {
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kPhase1Modules));
  char folder[64];
  strcpy(folder, "/tmp/some-long-folder-name-for-the-ram-drive");
  HostDriveSetRoot("ram://", folder);
  memset(folder, 'x', sizeof(folder) - 1);
  folder[sizeof(folder) - 1] = 0;
  int ram = FileDriveIndex("ram://a.txt");
  ASSERT_GE(ram, 0);
  EXPECT_STREQ("/tmp/some-long-folder-name-for-the-ram-drive", FileDriveHostRoot(ram));
  HostDriveSetRoot("ram://", nullptr);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

}  // namespace
