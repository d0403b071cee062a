// Paths against a sandbox that changes under them: a folder swapped for a link out of the
// sandbox while names in it are used, links inside followed (and loops not), and the folder
// index on a file system that stamps changes to the second.

// Folders of a 64-bit host file system list only with 64-bit offsets and inode numbers.
#define _FILE_OFFSET_BITS 64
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

// The sandbox for the folder index's tests: on the coarse file system when the run has one.
std::string IndexRoot(const std::string& fine) {
  const char* coarse = getenv("WINCE_COARSE_FOLDER");
  if (coarse == nullptr || coarse[0] == 0) return fine;
  std::string root = std::string(coarse) + "/sandbox";
  EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  EXPECT_EQ(mkdir(root.c_str(), 0777), 0);
  WinceSetRoot(root.c_str());
  return root;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// On a file system that stamps a folder's changes to the second, a name made in the folder
// behind the program's back within the second of the folder's last change leaves the stamps as
// they were: the folder must still be read before a name in another case is called absent, or
// OPEN_ALWAYS makes a second file beside it. Run where WINCE_COARSE_FOLDER names a folder on
// such a file system (the coarse file system test mounts one), with the system's change
// reports and without them.
TEST_F(PathsTest, CoarseStampsAreTrustedOnlyPastTheirSecond) {
  const char* coarse = getenv("WINCE_COARSE_FOLDER");
  if (coarse == nullptr || coarse[0] == 0) GTEST_SKIP() << "WINCE_COARSE_FOLDER names no coarse file system";
  for (bool watches : {true, false}) {
    SCOPED_TRACE(watches ? "with change reports" : "stamps alone");
    std::string root = IndexRoot(root_);
    WinceFolderWatches(watches);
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
}

// The folder index against a plain reading of the folder: random creates, removals and renames,
// the program's own and others' behind its back, each followed by questions of names in any
// letter case; every answer (there or not, and what OPEN_ALWAYS says) is the plain one. With
// the system's change reports and with stamps alone; on the coarse file system too.
TEST_F(PathsTest, IndexAnswersAsTheFolderDoes) {
  const char* const kNames[] = {"a.txt", "B.TXT", "journal", "x-journal", "Late.txt", "q"};
  auto variant = [&](unsigned r) {
    std::string n = kNames[r % 6];
    for (size_t i = 0; i < n.size(); ++i) {
      if ((r >> (3 + i)) & 1) n[i] = n[i] >= 'a' && n[i] <= 'z' ? static_cast<char>(n[i] - 32) : Lower(n[i]);
    }
    return n;
  };
  auto wide = [](const std::string& n) { return u"\\" + std::u16string(n.begin(), n.end()); };
  for (bool watches : {true, false}) {
    SCOPED_TRACE(watches ? "with change reports" : "stamps alone");
    std::string root = IndexRoot(root_);
    WinceFolderWatches(watches);
    // Enough names that the folder index is what answers.
    for (int i = 0; i < 40; ++i) {
      ::FILE* f = ::fopen((root + "/n" + std::to_string(i)).c_str(), "w");
      ASSERT_NE(f, nullptr);
      ::fclose(f);
    }
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    auto plain = [&](const std::string& n) {
      for (const std::string& e : Entries(root)) {
        if (SameLetters(e, n)) return true;
      }
      return false;
    };
    int answered = 0;
    for (int step = 0; step < 600; ++step) {
      SCOPED_TRACE(step);
      std::string a = variant(next()), b = variant(next());
      switch (next() % 7) {
        case 0: {  // made by the program
          HANDLE h = Open(wide(a).c_str(), GENERIC_WRITE, CREATE_NEW);
          if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
          break;
        }
        case 1: DeleteFileW(wide(a).c_str()); break;
        case 2: MoveFileW(wide(a).c_str(), wide(b).c_str()); break;
        case 3:  // behind its back
          if (!plain(a)) {
            ::FILE* f = ::fopen((root + "/" + a).c_str(), "w");
            if (f != nullptr) ::fclose(f);
          }
          break;
        case 4:
          for (const std::string& e : Entries(root)) {
            if (SameLetters(e, a)) unlink((root + "/" + e).c_str());
          }
          break;
        case 5:
          for (const std::string& e : Entries(root)) {
            if (SameLetters(e, a) && !plain(b)) rename((root + "/" + e).c_str(), (root + "/" + b).c_str());
          }
          break;
        default: {  // OPEN_ALWAYS, which makes the name when it is not there
          bool there = plain(a);
          HANDLE h = Open(wide(a).c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
          ASSERT_NE(h, INVALID_HANDLE_VALUE);
          EXPECT_EQ(GetLastError(), there ? DWORD{ERROR_ALREADY_EXISTS} : DWORD{ERROR_SUCCESS}) << a;
          CloseHandle(h);
        }
      }
      for (int q = 0; q < 3; ++q) {
        std::string n = variant(next());
        EXPECT_EQ(GetFileAttributesW(wide(n).c_str()) != INVALID_FILE_ATTRIBUTES, plain(n)) << n;
        ++answered;
      }
      // No two entries ever fold alike: the program never made a second of a name.
      std::vector<std::string> all = Entries(root);
      for (size_t i = 0; i + 1 < all.size(); ++i) {
        for (size_t k = i + 1; k < all.size(); ++k) ASSERT_FALSE(SameLetters(all[i], all[k])) << all[i];
      }
    }
    EXPECT_EQ(answered, 1800);
  }
}

}  // namespace
