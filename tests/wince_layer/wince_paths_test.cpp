// Paths against a sandbox that changes under them: a folder swapped for a link out of the
// sandbox while names in it are used, links inside followed (and loops not), and the folder
// index on a file system that stamps changes to the second.

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using PathsTest = WinceTest;

HANDLE Open(LPCWSTR name, DWORD access, DWORD disposition) {
  return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

std::string ReadAll(int fd) {
  std::string s;
  char buffer[64];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<size_t>(n));
  return s;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A folder of the sandbox swapped for a link to a folder outside and back, as fast as another
// thread can, while every call that takes a path is made in it: whichever moment a call lands
// on, it works inside or fails; nothing outside is read, made, changed or removed.
TEST_F(PathsTest, ASwappedFolderNeverLeadsOut) {
  std::string outside = root_ + "-outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
  auto write = [](const std::string& path, const char* bytes) {
    ::FILE* f = ::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ::fputs(bytes, f);
    ::fclose(f);
  };
  for (const char* name : {"secret.txt", "victim.txt", "a.txt"}) write(outside + "/" + name, "outside");
  ASSERT_EQ(mkdir((outside + "/folder").c_str(), 0777), 0);
  MakeHostFolder("sw");
  WriteHostFile("sw/secret.txt", "inside");
  ASSERT_EQ(symlink(outside.c_str(), Host("swl").c_str()), 0);
  std::vector<std::string> outside_before = Entries(outside);
  struct stat secret_before;
  ASSERT_EQ(stat((outside + "/secret.txt").c_str(), &secret_before), 0);

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop.load() && swaps.load() < 50000000) {
      if (renameat2(AT_FDCWD, Host("sw").c_str(), AT_FDCWD, Host("swl").c_str(), RENAME_EXCHANGE) != 0) break;
      swaps.fetch_add(1);
    }
  });
  int foreign_reads = 0, reads = 0, refused = 0;
  const int kRounds = 3000;
  for (int i = 0; i < kRounds; ++i) {
    HANDLE h = Open(u"\\sw\\secret.txt", GENERIC_READ, OPEN_EXISTING);
    if (h != INVALID_HANDLE_VALUE) {
      char buffer[16] = {};
      DWORD got = 0;
      ReadFile(h, buffer, sizeof buffer - 1, &got, nullptr);
      CloseHandle(h);
      ++reads;
      if (std::string(buffer, got) != "inside") ++foreign_reads;
    } else {
      ++refused;
    }
    if (wce::FILE* f = wce::fopen("\\sw\\w.txt", "ab")) {
      wce::fwrite("w", 1, 1, f);
      wce::fclose(f);
    }
    if (wce::FILE* f = wce::fopen("\\sw\\secret.txt", "rb")) {
      char buffer[16] = {};
      size_t got = wce::fread(buffer, 1, sizeof buffer - 1, f);
      wce::fclose(f);
      if (std::string(buffer, got) != "inside") ++foreign_reads;
    }
    DeleteFileW(u"\\sw\\victim.txt");
    MoveFileW(u"\\sw\\a.txt", u"\\sw\\b.txt");
    MoveFileW(u"\\sw\\b.txt", u"\\sw\\a.txt");
    CreateDirectoryW(u"\\sw\\made", nullptr);
    RemoveDirectoryW(u"\\sw\\made");
    RemoveDirectoryW(u"\\sw\\folder");
    SetFileAttributesW(u"\\sw\\secret.txt", FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(u"\\sw\\secret.txt", FILE_ATTRIBUTE_NORMAL);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(u"\\sw\\*", &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (std::u16string(found.cFileName) == u"victim.txt" || std::u16string(found.cFileName) == u"folder") {
          ++foreign_reads;  // only the outside folder holds them
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  stop.store(true);
  swapper.join();
  ASSERT_GT(swaps.load(), 0) << "renameat2 RENAME_EXCHANGE is not offered here";
  EXPECT_EQ(foreign_reads, 0);
  EXPECT_EQ(Entries(outside), outside_before) << "an entry outside was made or removed";
  struct stat st;
  ASSERT_EQ(stat((outside + "/secret.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, secret_before.st_mode) << "the outside file's mode changed";
  int fd = open((outside + "/victim.txt").c_str(), O_RDONLY);
  EXPECT_EQ(ReadAll(fd), "outside");
  close(fd);
  // The swaps landed during the calls: some found the folder, some the link.
  EXPECT_GT(reads, 0);
  EXPECT_GT(refused, 0);
  ASSERT_EQ(system(("rm -rf '" + outside + "'").c_str()), 0);
}

// Links that stay inside the sandbox are followed the way the host follows them (relative,
// through "..", absolute to the sandbox's own path, in chains); a link that climbs out, or a
// loop, is no entry.
TEST_F(PathsTest, LinksInsideAreFollowedLoopsAreNot) {
  MakeHostFolder("a");
  MakeHostFolder("a/b");
  WriteHostFile("a/b/f.txt", "deep");
  struct Row {
    const char* link;    // made in the sandbox
    std::string target;  // what it holds
    LPCWSTR open;        // opened for reading
    bool opens;
  } const rows[] = {
      {"up", "a/b/../b", u"\\up\\f.txt", true},
      {"a/sib", "../a/b/f.txt", u"\\a\\sib", true},
      {"abs", root_ + "/a/b", u"\\abs\\F.TXT", true},
      {"chain", "up", u"\\chain\\f.txt", true},
      {"a/b/top", "../../a", u"\\a\\b\\top\\b\\f.txt", true},
      {"climb", "a/../../x", u"\\climb", false},
      {"loop1", "loop2", u"\\loop1", false},
      {"loop2", "loop1", u"\\loop2\\f.txt", false},
      {"self", "self/x", u"\\self", false},
  };
  for (const Row& row : rows) ASSERT_EQ(symlink(row.target.c_str(), Host(row.link).c_str()), 0) << row.link;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.link);
    HANDLE h = Open(row.open, GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, row.opens);
    if (h == INVALID_HANDLE_VALUE) continue;
    char buffer[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "deep");
    CloseHandle(h);
  }
  // A link's own name is what is removed or renamed; what it names stays.
  EXPECT_TRUE(MoveFileW(u"\\a\\sib", u"\\a\\sib2"));
  EXPECT_TRUE(DeleteFileW(u"\\a\\sib2"));
  struct stat st;
  EXPECT_EQ(lstat(Host("a/b/f.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(lstat(Host("a/sib2").c_str(), &st), 0);
}

// On a file system that stamps a folder's changes to the second, a name made in the folder
// behind the program's back within the second of the folder's last change leaves the stamps as
// they were: the folder must still be read before a name in another case is called absent, or
// OPEN_ALWAYS makes a second file beside it. Run where WINCE_COARSE_FOLDER names a folder on
// such a file system (the coarse file system test mounts one).
TEST_F(PathsTest, CoarseStampsAreTrustedOnlyPastTheirSecond) {
  const char* coarse = getenv("WINCE_COARSE_FOLDER");
  if (coarse == nullptr || coarse[0] == 0) GTEST_SKIP() << "WINCE_COARSE_FOLDER names no coarse file system";
  std::string root = std::string(coarse) + "/sandbox";
  ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
  WinceSetRoot(root.c_str());
  bool within = false;
  for (int attempt = 0; attempt < 20 && !within; ++attempt) {
    SCOPED_TRACE(attempt);
    unlink((root + "/LATE.TXT").c_str());
    unlink((root + "/late.txt").c_str());
    ::FILE* made = ::fopen((root + "/a" + std::to_string(attempt)).c_str(), "w");
    ASSERT_NE(made, nullptr);
    ::fclose(made);
    struct stat before;
    ASSERT_EQ(stat(root.c_str(), &before), 0);
    ASSERT_EQ(before.st_mtim.tv_nsec, 0) << "the folder's file system keeps sub-second stamps";
    // Read, and indexed if the index trusts the stamps.
    EXPECT_EQ(GetFileAttributesW(u"\\late.txt"), INVALID_FILE_ATTRIBUTES);
    made = ::fopen((root + "/LATE.TXT").c_str(), "w");
    ASSERT_NE(made, nullptr);
    ::fclose(made);
    struct stat after;
    ASSERT_EQ(stat(root.c_str(), &after), 0);
    // Only a change in the same second shows the fault: try again when the second turned.
    within = after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_ctim.tv_sec == before.st_ctim.tv_sec;
    HANDLE h = Open(u"\\late.txt", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS}) << "the file made behind its back is there";
    CloseHandle(h);
    struct stat st;
    EXPECT_NE(stat((root + "/late.txt").c_str(), &st), 0) << "a second file of the same name was made";
  }
  EXPECT_TRUE(within) << "no attempt made the name within the second of the folder's last change";
}

}  // namespace
