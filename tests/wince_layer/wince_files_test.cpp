// The Win32 file API on a sandbox folder: dispositions, access and sharing, names that fold
// case, errors, listings, truncation, sizes, file times and free space.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using FilesTest = WinceTest;

// Sharing defaults to none, so while a handle from here is open, a second open of the same file is
// refused. Tests that need two handles pass a share mode and close what they open.
HANDLE Open(LPCWSTR name, DWORD access, DWORD disposition, DWORD share = 0) {
  return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct DispositionRow {
  const char* name;
  DWORD disposition;
  bool exists_before;
  bool opens;
  // Not just for failures: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still
  // report ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there.
  DWORD error;             // GetLastError after the call
  // An empty string means a file of no bytes, which is what truncation leaves, while null means
  // that the failed call must not have created one.
  const char* content;     // the file afterwards; null: no file
};

class DispositionTest : public WinceTest, public ::testing::WithParamInterface<DispositionRow> {};

TEST_P(DispositionTest, OpensAsTheDispositionSays) {
  const DispositionRow& row = GetParam();
  if (row.exists_before) WriteHostFile("f.bin", "old");
  HANDLE h = Open(u"\\f.bin", GENERIC_READ | GENERIC_WRITE, row.disposition);
  EXPECT_EQ(h != INVALID_HANDLE_VALUE, row.opens);
  // Read before CloseHandle, since a later call may change the thread's last error.
  EXPECT_EQ(GetLastError(), row.error);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // The result is checked through the host's own stat, so the layer is not its own witness.
  struct stat st;
  bool there = stat(Host("f.bin").c_str(), &st) == 0;
  EXPECT_EQ(there, row.content != nullptr);
  if (there && row.content != nullptr) {
    EXPECT_EQ(ReadHostFile("f.bin"), row.content);
  }
}

// The first field of each row becomes part of the test's name, where GoogleTest allows only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DispositionTest, ::testing::Values(
    DispositionRow{"create_new_missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
    DispositionRow{"create_new_existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
    DispositionRow{"create_always_missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
    DispositionRow{"create_always_existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
    DispositionRow{"open_existing_missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    DispositionRow{"open_existing_existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
    DispositionRow{"open_always_missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
    DispositionRow{"open_always_existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
    DispositionRow{"truncate_existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    DispositionRow{"truncate_missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameRow {
  const char* name;
  // An owned string rather than a pointer, because the overlong path is built at run time from a
  // backslash and MAX_PATH letters, 261 units in all.
  std::u16string path;
  DWORD error;
};

class NameErrorTest : public WinceTest, public ::testing::WithParamInterface<NameRow> {};

// With "Dir" in place, the error depends on which part of the path fails: a missing last name is
// "file not found", while a missing folder, or a file used as one, is "path not found".
TEST_P(NameErrorTest, RefusesWithTheSystemsError) {
  MakeHostFolder("Dir");
  WriteHostFile("Dir/file.txt", "x");
  const NameRow& row = GetParam();
  EXPECT_EQ(Open(row.path.c_str(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), row.error);
}

// In the row that climbs above the root, the first ".." leads from "Dir" to the root and the
// second would leave it, so the name is refused as invalid and never looked up.
INSTANTIATE_TEST_SUITE_P(Rows, NameErrorTest, ::testing::Values(
    NameRow{"missing_file", u"\\Dir\\none.txt", ERROR_FILE_NOT_FOUND},
    NameRow{"missing_folder", u"\\None\\file.txt", ERROR_PATH_NOT_FOUND},
    NameRow{"file_as_folder", u"\\Dir\\file.txt\\x", ERROR_PATH_NOT_FOUND},
    NameRow{"a_folder", u"\\Dir", ERROR_ACCESS_DENIED},
    NameRow{"above_the_root", u"\\Dir\\..\\..\\etc\\passwd", ERROR_INVALID_NAME},
    NameRow{"wildcard", u"\\Dir\\*.txt", ERROR_INVALID_NAME},
    NameRow{"too_long", u"\\" + std::u16string(MAX_PATH, u'a'), ERROR_FILENAME_EXCED_RANGE},
    NameRow{"empty", u"", ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, NamesFoldCaseAndNewNamesKeepTheirs) {
  MakeHostFolder("Storage Card");
  WriteHostFile("Storage Card/Data.TXT", "hello");
  HANDLE h = Open(u"\\storage card\\DATA.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "hello");
  CloseHandle(h);
  // The folder is found in another case while the new file must be stored as spelled. The stat
  // below uses the exact spelling, which on a case-sensitive host proves both.
  h = Open(u"/STORAGE CARD/New.Bin", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "'/' separates too";
  CloseHandle(h);
  struct stat st;
  EXPECT_EQ(stat(Host("Storage Card/New.Bin").c_str(), &st), 0);
}

// A folder changed since it was last read is read again: names asked for in another case, or
// absent, follow what the host did to the folder between the calls, also when the folder's
// names were indexed (its change time a while back) and when they were not (changed just now).
TEST_F(FilesTest, ALookupFollowsTheFolderAsItChanges) {
  MakeHostFolder("Big");
  for (int i = 0; i < 50; ++i) WriteHostFile("Big/n" + std::to_string(i) + ".dat", "");
  for (bool aged : {true, false}) {
    SCOPED_TRACE(aged ? "indexed" : "changed just now");
    // Sets the folder's modification time to the same old moment after every change. In the aged
    // round that time reads alike before and after, so a lookup that compared nothing else would
    // answer from stale names.
    auto age = [&] {
      if (!aged) return;
      timespec back[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, Host("Big").c_str(), back, 0), 0);
    };
    age();
    // Asking for the absent name first matters: if the layer keeps what it has read, the later
    // creation must still be noticed.
    EXPECT_EQ(GetFileAttributesW(u"\\Big\\late.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(u"\\Big\\N7.DAT"), INVALID_FILE_ATTRIBUTES) << "another case";
    WriteHostFile("Big/Late.TXT", "x");
    age();
    EXPECT_NE(GetFileAttributesW(u"\\Big\\late.txt"), INVALID_FILE_ATTRIBUTES) << "made since";
    ASSERT_EQ(unlink(Host("Big/Late.TXT").c_str()), 0);
    age();
    EXPECT_EQ(GetFileAttributesW(u"\\Big\\late.txt"), INVALID_FILE_ATTRIBUTES) << "removed since";
    ASSERT_EQ(rename(Host("Big/n3.dat").c_str(), Host("Big/Moved.dat").c_str()), 0);
    age();
    EXPECT_EQ(GetFileAttributesW(u"\\Big\\N3.DAT"), INVALID_FILE_ATTRIBUTES) << "renamed away";
    EXPECT_NE(GetFileAttributesW(u"\\Big\\moved.DAT"), INVALID_FILE_ATTRIBUTES) << "renamed here";
    // The name is put back so the second round starts with the same fifty files as the first.
    ASSERT_EQ(rename(Host("Big/Moved.dat").c_str(), Host("Big/n3.dat").c_str()), 0);
  }
}

TEST_F(FilesTest, WithoutASandboxEveryPathIsRefused) {
  WinceSetRoot(nullptr);
  // Uses a disposition that would create the file, to show that without a root nothing is made
  // anywhere.
  EXPECT_EQ(Open(u"\\f", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, AccessAndSharingAreEnforced) {
  HANDLE w = Open(u"\\f", GENERIC_WRITE, CREATE_ALWAYS);
  char c;
  // Set to 5 so that the check below proves the refused read wrote a zero count.
  DWORD n = 5;
  EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(n, 0u);
  // The second open would share reading, but both sides must agree: the first handle shares
  // nothing, so its mode decides.
  EXPECT_EQ(Open(u"\\f", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ), INVALID_HANDLE_VALUE)
      << "the writer shares nothing";
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(u"\\f"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(w);
  HANDLE r1 = Open(u"\\f", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  HANDLE r2 = Open(u"\\f", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(r2, INVALID_HANDLE_VALUE) << "readers that share reading";
  // Here the readers stand in the way: they share reading but not writing, so a writer is refused
  // whatever it is willing to share.
  EXPECT_EQ(Open(u"\\f", GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  CloseHandle(r1);
  CloseHandle(r2);
  EXPECT_TRUE(DeleteFileW(u"\\f"));
}

TEST_F(FilesTest, PointerSizeAndTruncation) {
  HANDLE h = Open(u"\\f", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Starts as 7 to show that the upper half of the size is written even when it is zero.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // The file is cut at the file pointer, which the line before put at 4. Without that move the
  // pointer would still be at 10, behind the last write, and nothing would be cut.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  // Two back from the new end at 4 is position 2, so a read of four bytes yields just "23" and
  // leaves the pointer at the end.
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 2u);
  char buffer[4];
  ASSERT_TRUE(ReadFile(h, buffer, 4, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "23");
  ASSERT_TRUE(ReadFile(h, buffer, 4, &n, nullptr));
  EXPECT_EQ(n, 0u) << "at the end a read succeeds with nothing";
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  LONG high_move = 0;
  // A move by zero from the current place reads the position. It is still 4, where the last read
  // stopped.
  EXPECT_EQ(SetFilePointer(h, 0, &high_move, FILE_CURRENT), 4u) << "the failed move left it";
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  EXPECT_EQ(ReadHostFile("f"), "0123");
}

TEST_F(FilesTest, FileTimesAreFileTimes) {
  // The third field is the day of the week, so this is Thursday, 1 January 1970, one second past
  // midnight.
  SYSTEMTIME one{1970, 1, 4, 1, 0, 0, 1, 0};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&one, &ft));
  HANDLE h = Open(u"\\f", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  // File times count units of 100 ns from 1601. The start of 1970 is 116444736000000000, and one
  // second adds 10000000. The same moment is 1 in the host's seconds, as checked below.
  EXPECT_EQ((uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime, 116444736010000000ull);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  EXPECT_EQ(info.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(info.ftLastWriteTime.dwHighDateTime, ft.dwHighDateTime);
  EXPECT_EQ(info.dwFileAttributes, DWORD{FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_FALSE(SetFileTime(h, &ft, nullptr, nullptr)) << "no creation time to set here";
  CloseHandle(h);
  struct stat st;
  ASSERT_EQ(stat(Host("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1);
  // Setting a time needs write access, so a handle opened for reading is refused although the file
  // itself could be changed.
  HANDLE r = Open(u"\\f", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_FALSE(SetFileTime(r, nullptr, nullptr, &ft));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(r);
}

TEST_F(FilesTest, FoldersAndTheirErrors) {
  EXPECT_TRUE(CreateDirectoryW(u"\\Games", nullptr));
  // Names fold case for folders too, so "games" collides with "Games".
  EXPECT_FALSE(CreateDirectoryW(u"\\games", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"\\None\\Sub", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"\\GAMES"), DWORD{FILE_ATTRIBUTE_DIRECTORY});
  EXPECT_EQ(GetFileAttributesW(u"\\"), DWORD{FILE_ATTRIBUTE_DIRECTORY});
  WriteHostFile("Games/save.dat", "s");
  // The three refusals differ by cause: a folder with something in it, a file where a folder is
  // needed, and a folder where a file is needed.
  EXPECT_FALSE(RemoveDirectoryW(u"\\Games"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryW(u"\\Games\\save.dat"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(DeleteFileW(u"\\Games"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileW(u"\\games\\SAVE.DAT"));
  EXPECT_FALSE(DeleteFileW(u"\\games\\save.dat"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryW(u"\\games"));
  EXPECT_FALSE(RemoveDirectoryW(u"\\games"));
  // The missing name is the last one and its parent, the root, exists, so this is "file not
  // found", unlike "\None\Sub" above, whose parent is missing.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"\\games"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, ReadOnlyFilesSayAndRefuseDeletionAndWriting) {
  // The attribute binds later opens, not this one: the handle that creates a read-only file may
  // still write.
  HANDLE h = CreateFileW(u"\\ro", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"\\ro"), DWORD{FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY});
  EXPECT_FALSE(DeleteFileW(u"\\ro"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Nor is it opened for writing, whoever runs the program (root included); reading works.
  for (DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{CREATE_ALWAYS}, DWORD{OPEN_ALWAYS}, DWORD{TRUNCATE_EXISTING}}) {
    // Cleared on each pass so that the error checked is the one this call set and not one left by
    // the pass before.
    SetLastError(0);
    EXPECT_EQ(CreateFileW(u"\\ro", GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE) << disposition;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << disposition;
  }
  h = CreateFileW(u"\\ro", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(FilesTest, MovingKeepsTargetsAndMayChangeOnlyTheCase) {
  WriteHostFile("a.txt", "A");
  WriteHostFile("b.txt", "B");
  // The target differs from "b.txt" in case alone, so it counts as taken and the file there is
  // kept.
  EXPECT_FALSE(MoveFileW(u"\\a.txt", u"\\B.TXT"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileW(u"\\none", u"\\c.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(MoveFileW(u"\\a.txt", u"\\c.txt"));
  EXPECT_EQ(ReadHostFile("c.txt"), "A");
  // Under case folding the new name matches the file being moved. That must not count as an
  // existing target, or a file could never change its case.
  EXPECT_TRUE(MoveFileW(u"\\c.txt", u"\\C.txt"));
  EXPECT_EQ(ReadHostFile("C.txt"), "A");
}

// Runs one search to its end and returns the names in folded order. The error is that of
// FindFirstFileW; a failed search returns an empty list and has no handle to close.
std::vector<std::u16string> List(LPCWSTR pattern, DWORD* error) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern, &data);
  *error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (h == INVALID_HANDLE_VALUE) return names;
  // The first name is delivered by FindFirstFileW itself, so it is stored before FindNextFileW is
  // asked for another.
  do names.push_back(data.cFileName); while (FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_FALSE(CloseHandle(h)) << "a search closes with FindClose";
  EXPECT_TRUE(FindClose(h));
  // The system promises no order: the names are compared in folded order.
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    // Folds the letters A to Z only. Without folding, "Sub" would sort before "a.txt", since 'S'
    // is 83 and 'a' is 97; folded, 's' is 115 and comes last.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
      return (x >= 'A' && x <= 'Z' ? x + 32 : x) < (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
  });
  return names;
}

struct ListRow {
  const char* name;
  std::u16string pattern;
  std::vector<std::u16string> names;
  DWORD error;
};

class ListingTest : public WinceTest, public ::testing::WithParamInterface<ListRow> {};

// The same small tree serves all rows, with mixed case in "b.TXT" for the folding row and an empty
// folder beside a full one.
TEST_P(ListingTest, ListsWhatMatches) {
  MakeHostFolder("Dir");
  MakeHostFolder("Dir/Sub");
  MakeHostFolder("Empty");
  WriteHostFile("Dir/b.TXT", "bb");
  WriteHostFile("Dir/a.txt", "a");
  WriteHostFile("Dir/c.dat", "c");
  const ListRow& row = GetParam();
  DWORD error;
  EXPECT_EQ(List(row.pattern.c_str(), &error), row.names);
  EXPECT_EQ(error, row.error);
}

// The last two rows tell an empty folder from a missing one. With no "." entries to return, even
// "*" finds nothing in the empty folder and the search fails as "file not found".
INSTANTIATE_TEST_SUITE_P(Rows, ListingTest, ::testing::Values(
    // Sorted, letter case folded, no "." or ".." entries.
    ListRow{"all", u"\\Dir\\*", {u"a.txt", u"b.TXT", u"c.dat", u"Sub"}, ERROR_SUCCESS},
    ListRow{"pattern_folds_case", u"\\dir\\*.txt", {u"a.txt", u"b.TXT"}, ERROR_SUCCESS},
    ListRow{"one_unit", u"\\Dir\\?.dat", {u"c.dat"}, ERROR_SUCCESS},
    ListRow{"empty_folder", u"\\Empty\\*", {}, ERROR_FILE_NOT_FOUND},
    ListRow{"missing_folder", u"\\None\\*", {}, ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, AListingEntryCarriesItsSizeAndKind) {
  MakeHostFolder("Dir");
  WriteHostFile("Dir/five", "12345");
  MakeHostFolder("Dir/sub");
  // The system promises no order: each entry is checked by its name.
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"\\Dir\\*", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> names;
  do {
    std::u16string name(data.cFileName);
    names.push_back(name);
    if (name == u"five") {
      EXPECT_EQ(data.nFileSizeLow, 5u);
      EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    } else {
      // Compared whole rather than by one bit, so a folder must carry no other attribute.
      EXPECT_EQ(data.dwFileAttributes, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    }
  } while (FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_MORE_FILES});
  FindClose(h);
  // Plain order is enough here, as both names are in lower case.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"five", u"sub"}));
}

TEST_F(FilesTest, FreeSpaceIsAskedOfTheFolder) {
  MakeHostFolder("Storage Card");
  MakeHostFolder("Storage Card/G");
  ULARGE_INTEGER free_bytes, total, total_free;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\Storage Card\\G", &free_bytes, &total, &total_free));
  EXPECT_GT(total.QuadPart, 0u);
  // The host's disk is not known to the test, so only the relations that must hold between the
  // three numbers are checked.
  EXPECT_LE(free_bytes.QuadPart, total.QuadPart);
  EXPECT_LE(total_free.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\Storage Card\\H", &free_bytes, &total, &total_free));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

struct ModuleRow {
  const char* name;
  std::u16string path;
  DWORD n;
  DWORD result;
  std::u16string stored;  // with its terminator
  DWORD error;
};

// Does not derive from WinceTest, so the body resets the layer by itself before it sets the module
// path.
class ModuleNameTest : public ::testing::TestWithParam<ModuleRow> {};

TEST_P(ModuleNameTest, FillsOrCuts) {
  const ModuleRow& row = GetParam();
  WinceReset();
  WinceSetModulePath(row.path.c_str());
  WCHAR out[16];
  // The filler shows how far the call wrote: the unit right behind the expected text and its
  // terminator must still be 0x7777, or the call ran past what it should store.
  for (WCHAR& u : out) u = 0x7777;
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, out, row.n), row.result);
  EXPECT_EQ(std::u16string(out, row.stored.size()), row.stored);
  EXPECT_EQ(out[row.stored.size()], 0x7777);
  EXPECT_EQ(GetLastError(), row.error);
}

// The path has 8 units, so 9 are needed with the terminator. Given 8, the call stores 7 and a
// terminator and answers 8, the same number as for a full copy. Only the last error tells the two
// apart.
INSTANTIATE_TEST_SUITE_P(Rows, ModuleNameTest, ::testing::Values(
    ModuleRow{"room", u"\\G\\a.exe", 12, 8, std::u16string(u"\\G\\a.exe", 9), ERROR_SUCCESS},
    ModuleRow{"exact_fit", u"\\G\\a.exe", 9, 8, std::u16string(u"\\G\\a.exe", 9), ERROR_SUCCESS},
    // The buffer filled: cut, terminated, the answer is the buffer's size.
    ModuleRow{"one_short", u"\\G\\a.exe", 8, 8, std::u16string(u"\\G\\a.ex", 8), ERROR_INSUFFICIENT_BUFFER}),
    [](const auto& info) { return std::string(info.param.name); });

// The device's file systems hold files and folders only. A FIFO or a device that
// the sandbox holds (itself or behind a link) is no entry: it is not found, not listed, and
// nothing is made in its place; no call waits on it or reads it.
void NeverReturned(int) {
  // Runs inside a signal handler, so it keeps to write and _exit, which are allowed there, and
  // takes the length from the array instead of calling the C library's output functions. It ends
  // the whole test program.
  static const char kText[] = "a call on a special entry never returned\n";
  (void)!write(2, kText, sizeof kText - 1);
  _exit(1);
}

TEST_F(FilesTest, SpecialEntriesAreNoEntries) {
  struct Row {
    const char* name;
    // Makes the special entry at the given host path. It is a std::function because the last row
    // captures the fixture to place the real FIFO next to its link.
    std::function<void(const std::string& host)> make;
  } const rows[] = {
      {"a FIFO", [](const std::string& h) { ASSERT_EQ(mkfifo(h.c_str(), 0666), 0); }},
      {"a link to /dev/zero", [](const std::string& h) { ASSERT_EQ(symlink("/dev/zero", h.c_str()), 0); }},
      {"a link to a FIFO", [this](const std::string& h) {
         ASSERT_EQ(mkfifo(Host("fifo.real").c_str(), 0666), 0);
         ASSERT_EQ(symlink(Host("fifo.real").c_str(), h.c_str()), 0);
       }},
  };
  // Opening a FIFO can block for good when nobody holds its other end, so a mistake in the layer
  // would hang the run. The alarm turns that into a failure with a message.
  signal(SIGALRM, NeverReturned);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture is set up once per test, not per row, so each row rebuilds it by hand to start
    // from a sandbox without the entries of the row before.
    TearDown();
    SetUp();
    row.make(Host("n7q.wqt"));
    // Uses lstat, so for a link it is the link itself that is compared afterwards and not what it
    // points to.
    struct stat before;
    ASSERT_EQ(lstat(Host("n7q.wqt").c_str(), &before), 0);
    alarm(20);
    EXPECT_EQ(GetFileAttributesW(u"\\n7q.wqt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    for (DWORD disposition : {OPEN_EXISTING, TRUNCATE_EXISTING}) {
      EXPECT_EQ(Open(u"\\N7Q.WQT", GENERIC_READ | GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE) << disposition;
      EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND}) << disposition;
    }
    // Creating is refused with another error than opening: the name is absent for a reader, yet
    // the host has something under it that must not be replaced.
    for (DWORD disposition : {CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS}) {
      EXPECT_EQ(Open(u"\\n7q.wqt", GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE) << disposition;
      EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED}) << disposition;
    }
    // Qualified so that the layer's fopen is called and not the C library's, which would take the
    // backslash as part of a host file name.
    EXPECT_EQ(wce::fopen("\\n7q.wqt", "rb"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    for (const char* mode : {"wb", "ab", "r+b"}) {
      EXPECT_EQ(wce::fopen("\\n7q.wqt", mode), nullptr) << mode;
    }
    EXPECT_EQ(DeleteFileW(u"\\n7q.wqt"), FALSE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    WriteHostFile("other.txt", "x");
    EXPECT_EQ(MoveFileW(u"\\other.txt", u"\\n7q.wqt"), FALSE) << "nothing takes its name";
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(u"\\*", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::u16string> names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    // In the last row this also covers the real FIFO, which lies in the sandbox under its own
    // name.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"other.txt"})) << "only the file is listed";
    // Cancels the limit once the calls that might hang are done, so each row has its own twenty
    // seconds.
    alarm(0);
    struct stat after;
    ASSERT_EQ(lstat(Host("n7q.wqt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the entry is left as it was";
  }
  signal(SIGALRM, SIG_DFL);
}

// A symbolic link that leads out of the sandbox, written absolute or relative, is no entry
// either: a file behind it is not read, a dangling one makes no file where it points, and a
// folder behind it is no folder on the way. Links that stay inside still work.
TEST_F(FilesTest, LinksOutOfTheSandboxAreNoEntries) {
  // A writable array, because mkdtemp replaces the X's in place with the name it chose.
  char outside_pattern[] = "/tmp/wince-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outside_pattern), nullptr);
  const std::string outside = outside_pattern;
  // Drops all but the last part of the path, giving "../wince-outside-" and the chosen letters.
  // This reaches the folder only when the sandbox lies directly in the same parent, /tmp.
  const std::string up = "../" + outside.substr(outside.rfind('/') + 1);  // the same, from the sandbox
  struct Row {
    const char* name;
    std::string target;  // what the link "\\n7q.wqt" or "\\out" holds
  } const rows[] = {
      {"absolute, to a file", outside + "/secret.txt"}, {"relative, to a file", up + "/secret.txt"},
      {"absolute, dangling", outside + "/made.txt"},    {"relative, dangling", up + "/made.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    // The outside folder is shared by all rows and is not part of the sandbox, so it is emptied
    // and given its one file again for each.
    ASSERT_EQ(system(("rm -f " + outside + "/*").c_str()), 0);
    ASSERT_EQ(system(("echo outside >" + outside + "/secret.txt").c_str()), 0);
    ASSERT_EQ(symlink(row.target.c_str(), Host("n7q.wqt").c_str()), 0);
    EXPECT_EQ(GetFileAttributesW(u"\\n7q.wqt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Open(u"\\n7q.wqt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(wce::fopen("\\n7q.wqt", "rb"), nullptr);
    for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS}) {
      EXPECT_EQ(Open(u"\\n7q.wqt", GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE) << disposition;
      EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED}) << disposition;
    }
    EXPECT_EQ(wce::fopen("\\n7q.wqt", "wb"), nullptr);
    struct stat st;
    // Checked on the host, since a refusal alone would not show whether the file had been created
    // before the call failed.
    EXPECT_NE(stat((outside + "/made.txt").c_str(), &st), 0) << "a file was made outside";
    // The folder on the way.
    ASSERT_EQ(symlink(row.target.substr(0, row.target.rfind('/')).c_str(), Host("out").c_str()), 0);
    // The link now leads to a folder and stands in the middle of the path, so the error is "path
    // not found", where the link as the last name gave "file not found".
    EXPECT_EQ(Open(u"\\out\\secret.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
    EXPECT_EQ(Open(u"\\out\\made.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_NE(stat((outside + "/made.txt").c_str(), &st), 0) << "a file was made outside";
    WIN32_FIND_DATAW found;
    EXPECT_EQ(FindFirstFileW(u"\\out\\*", &found), INVALID_HANDLE_VALUE);
    // The sandbox holds nothing but the two links, so the search must fail outright instead of
    // returning a first entry.
    EXPECT_EQ(FindFirstFileW(u"\\*", &found), INVALID_HANDLE_VALUE) << "neither link is listed";
    // Though the link is not an entry, its name is taken on the host, so no folder can be made
    // there.
    EXPECT_EQ(CreateDirectoryW(u"\\out", nullptr), FALSE);
  }
  // A link inside the sandbox is followed.
  TearDown();
  SetUp();
  WriteHostFile("real.txt", "inside");
  // The target is relative and resolves next to the link, so it stays in the sandbox. This guards
  // against refusing every link.
  ASSERT_EQ(symlink("real.txt", Host("n7q.wqt").c_str()), 0);
  HANDLE h = Open(u"\\n7q.wqt", GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // The sandbox's own clean-up does not reach this folder, so the test removes it itself.
  ASSERT_EQ(system(("rm -rf " + outside).c_str()), 0);
}

}  // namespace
