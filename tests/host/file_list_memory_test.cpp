// A folder listing whose working memory runs out part way through the folder: the listing
// fails with the File module's out-of-memory error, nothing is handed out half made, and the
// next listing with memory to spare is whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "file_test_support.h"
#include "files/file_module.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "temp_folder.h"
#include "thread_state_fixture.h"

namespace {

using n7q_test::Err;

int refused_growths;

// The listing's blocks grow by realloc: the third growth is refused.
int RefuseThirdGrowth(n7q_test::FakeMemoryRole role, uint32_t) {
  return role == n7q_test::kFakeMemoryRealloc && ++refused_growths == 3 ? 1 : 0;
}

TEST(FileListMemoryTest, ARefusedGrowthFailsTheListingWhole) {
  n7q_test::AttachTestThread();
  std::string base = n7q_test::MakeTempFolder("n7q_list_memory_");
  ASSERT_FALSE(base.empty());
  for (int i = 0; i < 2000; ++i) n7q_test::WriteHostFile(base + "/name_" + std::to_string(i) + ".dat", "");
  ASSERT_EQ(FileInit(), 0);
  FileDriveSetRoot(kDriveRam, base.c_str());
  n7q_test::TakeError();

  n7q_test::MemoryFakeReset();
  refused_growths = 0;
  n7q_test::memory_refuse = RefuseThirdGrowth;
  EXPECT_EQ(n7qFileListDirectory("."), nullptr);
  EXPECT_EQ(n7q_test::TakeError(), (Err{8, 2}));
  EXPECT_GE(refused_growths, 3) << "the folder was read to the refused growth";
  n7q_test::MemoryFakeReset();
  MemoryOutOfMemoryFlagClear();

  FileList* list = n7qFileListDirectory(".");
  ASSERT_NE(list, nullptr);
  int names = 0;
  char name[kFileNameSize];
  while (n7qFileListNext(list, name, sizeof name) == 0) ++names;
  EXPECT_EQ(names, 2000);
  n7qFileListClose(list);

  FileStop();
  n7q_test::RemoveTree(base);
  n7q_test::DetachTestThread();
}

}  // namespace
