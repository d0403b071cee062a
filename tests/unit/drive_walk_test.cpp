// The folder driver's paths as the host resolves them below a drive's folder: what listings
// show of links, names the drives refuse, and the folded-name sets that answer lookups, held
// against a plain read of the folder while this program and another change it.

// Folders of a 64-bit host file system list and stat only with 64-bit offsets and inode
// numbers in a 32-bit program.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "clib/strings.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "file_test_support.h"
#include "temp_folder.h"
#include "thread_state_fixture.h"

namespace {

using n7q_test::Err;
using n7q_test::HostExists;
using n7q_test::TakeError;
using n7q_test::WriteHostFile;

std::vector<std::string> HostNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

// The plain answer: the entry spelled as asked, else the first in the folder's order equal
// to it ignoring case; 1 when that is a file.
int PlainFileExists(const std::string& folder, const std::string& name) {
  struct stat st;
  std::string found;
  if (lstat((folder + "/" + name).c_str(), &st) == 0) {
    found = name;
  } else {
    for (const std::string& n : HostNames(folder))
      if (StrICompare(n.c_str(), name.c_str()) == 0) {
        found = n;
        break;
      }
  }
  return !found.empty() && stat((folder + "/" + found).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int FoldCount(const std::string& folder, const std::string& name) {
  int n = 0;
  for (const std::string& e : HostNames(folder)) n += StrICompare(e.c_str(), name.c_str()) == 0;
  return n;
}

// Runs the step in another process, as another program changing the folder would.
template <typename Step>
void InOtherProcess(Step step) {
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(step() == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
}

class DriveWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    base_ = n7q_test::MakeTempFolder("n7q_walk_");
    ASSERT_FALSE(base_.empty());
    ram_ = base_ + "/ram";
    ASSERT_EQ(mkdir(ram_.c_str(), 0755), 0);
    Start(ram_);
  }

  void Start(const std::string& folder) {
    ASSERT_EQ(FileInit(), 0);
    FileDriveSetRoot(kDriveRam, folder.c_str());
    TakeError();
  }

  void TearDown() override {
    FileStop();
    n7q_test::RemoveTree(base_);
    n7q_test::DetachTestThread();
  }

  std::vector<std::string> Listed(const char* path) {
    std::vector<std::string> names;
    FileList* list = n7qFileListDirectory(path);
    if (!list) return names;
    char name[kFileNameSize];
    while (n7qFileListNext(list, name, sizeof name) == 0) names.push_back(name);
    n7qFileListClose(list);
    TakeError();
    return names;
  }

  // Creates, deletes and renames by this program and by another one, in a random order,
  // asking after each step whether every spelling of every name is a file: the answers must
  // be those of a plain read of the folder, and a file this program makes never stands
  // beside another spelling of its name.
  void RandomChanges(const std::string& folder, unsigned seed, int steps) {
    static const char* const kNames[] = {"a.txt", "A.TXT", "b.dat", "B.Dat", "long_name.bin", "LONG_NAME.BIN"};
    std::mt19937 rng(seed);
    auto pick = [&] { return std::string(kNames[rng() % 6]); };
    for (int step = 0; step < steps; ++step) {
      std::string n = pick(), m = pick();
      int op = static_cast<int>(rng() % 6);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                   std::to_string(op) + " " + n + " " + m);
      if (op == 0) {
        int before = FoldCount(folder, n);
        uint32_t h = n7qFileOpen(n.c_str(), "wb");
        ASSERT_NE(h, 0u);
        n7qFileClose(h);
        EXPECT_EQ(FoldCount(folder, n), before ? before : 1);
      } else if (op == 1) {
        n7qFileDelete(n.c_str());
      } else if (op == 2) {
        n7qFileRename(n.c_str(), m.c_str());
      } else if (op == 3) {
        InOtherProcess([&] { return close(open((folder + "/" + n).c_str(), O_CREAT | O_WRONLY, 0644)); });
      } else if (op == 4) {
        InOtherProcess([&] { return unlink((folder + "/" + n).c_str()) && 0; });
      } else {
        InOtherProcess([&] { return rename((folder + "/" + n).c_str(), (folder + "/" + m).c_str()) && 0; });
      }
      TakeError();
      for (const char* q : kNames) {
        for (std::string spelling : {std::string(q), std::string("a.TXT"), std::string("b.DAT")}) {
          ASSERT_EQ(n7qFileCheckExists(spelling.c_str()), PlainFileExists(folder, spelling)) << spelling;
        }
      }
      TakeError();
    }
  }

  // Looked up and missing, then made by another program at once: this program finds it in
  // every spelling and opens it rather than making a second file.
  void LateNameIsSeen(const std::string& folder) {
    EXPECT_EQ(n7qFileCheckExists("late.txt"), 0);
    EXPECT_EQ(n7qFileCheckExists("LATE.txt"), 0);
    InOtherProcess([&] { return close(open((folder + "/LATE.TXT").c_str(), O_CREAT | O_WRONLY, 0644)); });
    EXPECT_EQ(n7qFileCheckExists("late.txt"), 1);
    uint32_t h = n7qFileOpen("late.txt", "ab");
    ASSERT_NE(h, 0u);
    n7qFileClose(h);
    EXPECT_EQ(HostNames(folder), (std::vector<std::string>{"LATE.TXT"}));
    // Removed behind the program's back: gone in every spelling.
    InOtherProcess([&] { return unlink((folder + "/LATE.TXT").c_str()); });
    EXPECT_EQ(n7qFileCheckExists("late.txt"), 0);
    EXPECT_EQ(n7qFileCheckExists("LATE.TXT"), 0);
  }

  std::string base_, ram_;
};

TEST_F(DriveWalkTest, ListingsShowWhatOpensFind) {
  ASSERT_EQ(mkdir((base_ + "/outside").c_str(), 0755), 0);
  WriteHostFile(base_ + "/outside/secret", "outside");
  WriteHostFile(ram_ + "/plain.txt", "plain");
  ASSERT_EQ(mkdir((ram_ + "/sub").c_str(), 0755), 0);
  WriteHostFile(ram_ + "/sub/deep.txt", "deep");
  ASSERT_EQ(symlink((base_ + "/outside").c_str(), (ram_ + "/out_dir").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret", (ram_ + "/out_file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (ram_ + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", (ram_ + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("plain.txt", (ram_ + "/in_file").c_str()), 0);
  ASSERT_EQ(symlink((ram_ + "/sub").c_str(), (ram_ + "/in_dir").c_str()), 0);
  ASSERT_EQ(symlink("../plain.txt", (ram_ + "/sub/up_file").c_str()), 0);
  ASSERT_EQ(symlink("../..", (ram_ + "/sub/above").c_str()), 0);
  std::vector<std::string> listed = Listed("ram://");
  EXPECT_EQ(listed, (std::vector<std::string>{"in_dir", "in_file", "plain.txt", "sub"}));
  EXPECT_EQ(Listed("sub"), (std::vector<std::string>{"deep.txt", "up_file"}));
  EXPECT_EQ(Listed("in_dir"), (std::vector<std::string>{"deep.txt", "up_file"}));
  // Each listed name opens; every other one is not there.
  for (const char* p : {"in_file", "plain.txt", "sub/up_file", "in_dir/deep.txt", "IN_DIR/Deep.TXT"}) {
    EXPECT_EQ(n7qFileCheckExists(p), 1) << p;
  }
  for (const char* p : {"out_file", "dangling", "loop", "out_dir/secret", "sub/above/outside/secret"}) {
    EXPECT_EQ(n7qFileCheckExists(p), 0) << p;
    uint32_t h = n7qFileOpen(p, "wb");
    EXPECT_EQ(h, 0u) << p;
    if (h) n7qFileClose(h);
  }
  EXPECT_EQ(n7q_test::ReadHostFile(base_ + "/outside/secret"), "outside");
  EXPECT_FALSE(HostExists(ram_ + "/nowhere"));
  EXPECT_EQ(HostNames(base_ + "/outside"), (std::vector<std::string>{"secret"}));
}

TEST_F(DriveWalkTest, NamesWithControlBytesAreRefused) {
  WriteHostFile(ram_ + "/ten.bin", "0123456789");
  // What loader_wince's host gives for a name its file system refuses: not found (the open
  // itself reports that the driver could not open it).
  struct Row {
    const char* path;
    int32_t openError, makeError, renameError;
  } rows[] = {
      {"a\x01.txt", kFileErrDriverFailed, kFileErrNotFound, kFileErrNotFound},
      {"tab\there", kFileErrDriverFailed, kFileErrNotFound, kFileErrNotFound},
      {"x\x1f", kFileErrDriverFailed, kFileErrNotFound, kFileErrNotFound},
      {"ram://new\nline", kFileErrDriverFailed, kFileErrNotFound, kFileErrNotFound},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    TakeError();
    EXPECT_EQ(n7qFileOpen(r.path, "wb"), 0u);
    EXPECT_EQ(TakeError(), (Err{r.openError, 1}));
    EXPECT_EQ(n7qFileMakeDirectory(r.path), 1);
    EXPECT_EQ(TakeError(), (Err{r.makeError, 1}));
    EXPECT_EQ(n7qFileRename("ten.bin", r.path), 1);
    EXPECT_EQ(TakeError(), (Err{r.renameError, 1}));
    EXPECT_EQ(n7qFileCheckExists(r.path), 0);
  }
  EXPECT_EQ(HostNames(ram_), (std::vector<std::string>{"ten.bin"}));
  // A control byte in a folder's part is refused alike.
  EXPECT_EQ(n7qFileOpen("d\x02/f.txt", "wb"), 0u);
  EXPECT_EQ(HostNames(ram_), (std::vector<std::string>{"ten.bin"}));
}

TEST_F(DriveWalkTest, NameSetsAnswerAsTheFolderDoes) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    RandomChanges(ram_, seed, 60);
    for (const std::string& n : HostNames(ram_)) unlink((ram_ + "/" + n).c_str());
  }
  LateNameIsSeen(ram_);
}

// The same on a file system that stamps changes to the second (ext4 with 128-byte inodes),
// loop-mounted in a mount namespace of the test's own.
TEST_F(DriveWalkTest, NameSetsOnAFileSystemOfWholeSeconds) {
  std::string image = base_ + "/coarse.img", mnt = base_ + "/coarse";
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of its own here (unshare needs root)";
  std::string make = "mke2fs -q -F -t ext4 -I 128 " + image + " 4M >/dev/null 2>&1";
  std::string attach = "mount -o loop " + image + " " + mnt + " >/dev/null 2>&1";
  if (system(make.c_str()) != 0 || system(attach.c_str()) != 0)
    GTEST_SKIP() << "cannot loop-mount an ext4 image here (mke2fs, mount -o loop)";
  std::string folder = mnt + "/ram";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_nsec, 0) << "the image's stamps are finer than a second";
  FileStop();
  Start(folder);
  for (unsigned seed = 11; seed <= 13; ++seed) {
    RandomChanges(folder, seed, 50);
    for (const std::string& n : HostNames(folder)) unlink((folder + "/" + n).c_str());
  }
  LateNameIsSeen(folder);
  FileStop();
  umount2(mnt.c_str(), MNT_DETACH);
  Start(ram_);
}

}  // namespace
