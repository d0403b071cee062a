// The Windows CE host's file primitives and roles on a sandbox folder of the Windows CE layer,
// alone and under the File module: open modes, the errors each operation gives, listings,
// truncation, sizes, times, space, long host paths, and the drives of loader_wince.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/secure_storage.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "host/host_path.h"
#include "host/host_platform.h"
#include "layer_fixture.h"
#include "secure_kill_steps.h"
#include "thread_state_fixture.h"
#include "wince_api.h"
#include "wince_control.h"

namespace {

using n7q_test::Err;
using n7q_test::TakeError;

// Expected from TakeError() where nothing was reported. It differs from the normal end of a
// listing, which carries kFileErrNotFound with 0 as its second number.
const Err kNone{0, 0};
// What each call gives for a host path too long for its buffer. The pair differs from the errors
// of a failed system call in these tests, so a match shows that the refusal came from the length
// check.
const Err kRefused{kFileErrBadPath, 2};

// The layer's sandbox is "\"; the File module runs with ram:// on "\Data", as the start-up
// sets it on the device (the executable's folder).
class WinceDriveTest : public WinceTest {
 protected:
  // The order matters: the layer's sandbox comes first, the thread is attached before the File
  // module starts, and the folder exists before it becomes a drive's root.
  void SetUp() override {
    WinceTest::SetUp();
    n7q_test::AttachTestThread();
    MakeHostFolder("Data");
    ASSERT_EQ(FileInit(), 0);
    FileDriveSetRoot(kDriveRam, "\\Data");
    // Drops whatever the set-up reported, so the first TakeError() of a test sees just that test's
    // errors.
    TakeError();
  }
  // Undoes the set-up in reverse: the File module stops while the thread is still attached and the
  // layer's sandbox still stands.
  void TearDown() override {
    FileStop();
    n7q_test::DetachTestThread();
    WinceTest::TearDown();
  }
  // Sets the time on the host's own file, past the layer, so a test can compare the layer's answer
  // with a known value. The same time goes into both the access and the modification slot that
  // utimensat takes.
  void SetHostMtime(const std::string& name, time_t seconds, long nanoseconds) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host(name).c_str(), times, 0), 0);
  }
};

// ---- Open modes ----

struct ModeRow {
  // Also becomes the last part of the test's name, so it must be unique among the rows and hold
  // just letters, digits and underscores.
  const char* name;
  uint32_t bits;
  // True puts "old" into the file first; three bytes let the result show whether "X" replaced,
  // overwrote or followed them.
  bool existsBefore;
  bool opens;
  const char* after;     // the file after writing "X" (modes that write); null: no file
  const char* readBack;  // a read from the start afterwards; null: the mode does not read
};

class ModeTest : public WinceDriveTest, public ::testing::WithParamInterface<ModeRow> {};

// Opens once by the row's bits, writes one byte if the bits allow it, reads back if the row
// expects it, and finally compares the host's file. Writing "X" over "old" gives "X" when the mode
// truncates, "Xld" when it writes in place and "oldX" when it appends.
TEST_P(ModeTest, OpensByTheModeBits) {
  const ModeRow& row = GetParam();
  if (row.existsBefore) WriteHostFile("Data/m.bin", "old");
  HostPoolRecord record = {};
  int result = HostFileOpen(&record, "\\Data\\m.bin", row.bits);
  // ASSERT rather than EXPECT: with the wrong outcome here the record may hold no stream, and the
  // steps below would mean nothing.
  ASSERT_EQ(result == 0, row.opens);
  // A failed open reports nothing: the File module gives its own error.
  EXPECT_EQ(TakeError(), kNone);
  if (result == 0) {
    if (row.bits & kOpenWrite) {
      EXPECT_EQ(HostFileWrite("X", 1, &record), 1);
      // Unbuffered: the byte is on the system before the stream is closed.
      EXPECT_EQ(ReadHostFile("Data/m.bin"), row.after);
    }
    if (row.readBack) {
      // The write left the position after "X", so the read must go back to the start. C streams
      // also require a seek or flush between writing and reading.
      EXPECT_EQ(HostFileSeek(&record, 0, 0), 0);
      char buffer[8] = {};
      int32_t n = HostFileRead(buffer, sizeof buffer, &record);
      // A count of zero or less becomes an empty string; a negative one would otherwise turn into
      // a huge length.
      EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), row.readBack);
    }
    EXPECT_EQ(HostFileClose(&record), 0);
    EXPECT_EQ(TakeError(), kNone);
  }
  // Checked for failed opens as well: a refused "rb" or "r+b" on a missing file must not have
  // created it, and a refused mode must leave "old" as it was.
  struct stat st;
  bool there = stat(Host("Data/m.bin").c_str(), &st) == 0;
  EXPECT_EQ(there, row.after != nullptr);
  if (there && row.after) {
    EXPECT_EQ(ReadHostFile("Data/m.bin"), row.after);
  }
}

// The last argument names each case after its row, so a failure shows "r_plus_b_missing" instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Rows, ModeTest, ::testing::Values(
    ModeRow{"rb", kOpenModeR, true, true, "old", "old"},
    ModeRow{"rb_missing", kOpenModeR, false, false, nullptr, nullptr},
    ModeRow{"wb", kOpenModeW, true, true, "X", nullptr},
    ModeRow{"wb_missing", kOpenModeW, false, true, "X", nullptr},
    ModeRow{"r_plus_b", kOpenModeRPlus, true, true, "Xld", "Xld"},
    ModeRow{"r_plus_b_missing", kOpenModeRPlus, false, false, nullptr, nullptr},
    ModeRow{"w_plus_b", kOpenModeWPlus, true, true, "X", "X"},
    ModeRow{"ab", kOpenModeA, true, true, "oldX", nullptr},
    ModeRow{"a_plus_b", kOpenModeAPlus, true, true, "oldX", "oldX"},
    // Bits that are no mode have no mode text: the open fails and the file stays.
    ModeRow{"read_bit_alone", kOpenRead, true, false, "old", nullptr},
    ModeRow{"write_and_append", kOpenWrite | kOpenAppend, true, false, "old", nullptr},
    ModeRow{"none", 0, false, false, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks one position through a ten-byte file: 3 after the read, 5 after moving by 2, 9 at one
// before the end. The third argument is the origin: 0 the start, 1 the current position, 2 the
// end.
TEST_F(WinceDriveTest, SeekAsksThePositionOrMoves) {
  WriteHostFile("Data/s.bin", "0123456789");
  HostPoolRecord record = {};
  ASSERT_EQ(HostFileOpen(&record, "\\Data\\s.bin", kOpenModeR), 0);
  char c[4];
  ASSERT_EQ(HostFileRead(c, 3, &record), 3);
  // Counted after the read, so the comparison below covers just the one position query.
  int seeks = wce::WinceCallsOf("fseek");
  EXPECT_EQ(HostFileSeek(&record, 0, 1), 3);
  EXPECT_EQ(wce::WinceCallsOf("fseek"), seeks) << "(0, current) only asks";
  EXPECT_EQ(HostFileSeek(&record, 2, 1), 5);
  EXPECT_EQ(HostFileSeek(&record, -1, 2), 9);
  // Twenty before the start is no valid position; the call answers -1 and, as the later query
  // shows, the position stays at 9.
  EXPECT_EQ(HostFileSeek(&record, -20, 0), -1);
  EXPECT_EQ(TakeError(), kNone) << "no stream error, nothing to report";
  EXPECT_EQ(HostFileSeek(&record, 0, 1), 9) << "a failed seek leaves the position";
  EXPECT_EQ(HostFileClose(&record), 0);
}

// Contrast with the seek test above: there a failed seek on a healthy stream reports nothing, here
// the stream's error flag makes both the read and the later seek report.
TEST_F(WinceDriveTest, AStreamErrorReportsNine) {
  WriteHostFile("Data/e.bin", "0123456789");
  HostPoolRecord record = {};
  ASSERT_EQ(HostFileOpen(&record, "\\Data\\e.bin", kOpenModeR), 0);
  wce::WinceFailCall("fread", 1, wce::ERROR_GEN_FAILURE);
  char c[4];
  // A failed read gives 0 bytes, so the return value alone does not tell a failure from the end of
  // the file; the reported error does.
  EXPECT_EQ(HostFileRead(c, 4, &record), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrSlotAbsent, 1}));
  // With the error flag still set, a failed seek reports it too.
  wce::WinceFailCall("fseek", 1, wce::ERROR_GEN_FAILURE);
  EXPECT_EQ(HostFileSeek(&record, 1, 0), -1);
  EXPECT_EQ(TakeError(), (Err{kFileErrSlotAbsent, 1}));
  EXPECT_EQ(HostFileClose(&record), 0);
  // A zeroed record stands for one that was not opened. Closing it answers 1 instead of handing a
  // null stream to the system.
  HostPoolRecord none = {};
  EXPECT_EQ(HostFileClose(&none), 1) << "no stream to close";
}

// Flush and sync each come down to one fflush, hence the expected count of two more. The forced
// failure then shows that sync passes the stream's failure on and reports it.
TEST_F(WinceDriveTest, FlushAndSyncHandTheStreamOver) {
  HostPoolRecord record = {};
  ASSERT_EQ(HostFileOpen(&record, "\\Data\\f.bin", kOpenModeW), 0);
  int flushes = wce::WinceCallsOf("fflush");
  EXPECT_EQ(HostFileFlush(&record), 0);
  EXPECT_EQ(HostFileSync(&record), 0);
  EXPECT_EQ(wce::WinceCallsOf("fflush"), flushes + 2);
  wce::WinceFailCall("fflush", 1, wce::ERROR_DISK_FULL);
  EXPECT_EQ(HostFileSync(&record), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1}));
  // The failed sync leaves the stream open, so the record still has to be closed, and closing it
  // succeeds.
  EXPECT_EQ(HostFileClose(&record), 0);
}

// ---- Errors of remove, make folder and remove folder, by the system's last error ----

enum class Op { Remove, MakeDir, RemoveDir };

// One forced failure: the operation to call, the last error the layer pretends, and the File
// module's code that must come out.
struct ErrorRow {
  const char* name;
  Op op;
  wce::DWORD lastError;
  int32_t code;
};

class ErrorTest : public WinceDriveTest, public ::testing::WithParamInterface<ErrorRow> {};

// The path need not exist, because the layer makes the system call itself fail; just the
// translation of the last error is under test.
TEST_P(ErrorTest, GivesTheFileError) {
  const ErrorRow& row = GetParam();
  // Indexed by the value of Op, so the names must stay in the order of its enumerators: Remove,
  // MakeDir, RemoveDir.
  static const char* const kCall[] = {"DeleteFileW", "CreateDirectoryW", "RemoveDirectoryW"};
  wce::WinceFailCall(kCall[static_cast<int>(row.op)], 1, row.lastError);
  int result = row.op == Op::Remove    ? HostFileRemove("\\Data\\x")
               : row.op == Op::MakeDir ? HostFileMakeDir("\\Data\\x")
                                       : HostFileRemoveDir("\\Data\\x");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(TakeError(), (Err{row.code, 1}));
}

// The same system error can map differently for each operation. Error 3 is kFileErrNotFound for
// removing a folder but kFileErrDriverFailed for removing a file; 80 is kFileErrNotEmpty for
// removing a folder but kFileErrDriverFailed for making one; 5 is kFileErrAccessDenied just for
// removing a file.
INSTANTIATE_TEST_SUITE_P(Rows, ErrorTest, ::testing::Values(
    ErrorRow{"remove_not_found", Op::Remove, 2, kFileErrNotFound},
    ErrorRow{"remove_denied", Op::Remove, 5, kFileErrAccessDenied},
    ErrorRow{"remove_path_not_found", Op::Remove, 3, kFileErrDriverFailed},
    ErrorRow{"remove_sharing", Op::Remove, 32, kFileErrDriverFailed},
    ErrorRow{"make_cannot_make", Op::MakeDir, 82, kFileErrNotFound},
    ErrorRow{"make_invalid_name", Op::MakeDir, 123, kFileErrNotFound},
    ErrorRow{"make_directory", Op::MakeDir, 267, kFileErrNotFound},
    ErrorRow{"make_exists", Op::MakeDir, 183, kFileErrExists},
    ErrorRow{"make_file_exists", Op::MakeDir, 80, kFileErrDriverFailed},
    ErrorRow{"make_denied", Op::MakeDir, 5, kFileErrDriverFailed},
    ErrorRow{"rmdir_not_found", Op::RemoveDir, 2, kFileErrNotFound},
    ErrorRow{"rmdir_path_not_found", Op::RemoveDir, 3, kFileErrNotFound},
    ErrorRow{"rmdir_sharing", Op::RemoveDir, 32, kFileErrNotEmpty},
    ErrorRow{"rmdir_file_exists", Op::RemoveDir, 80, kFileErrNotEmpty},
    ErrorRow{"rmdir_not_empty", Op::RemoveDir, 145, kFileErrNotEmpty},
    ErrorRow{"rmdir_denied", Op::RemoveDir, 5, kFileErrDriverFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs without forced failures, so the errors come from the layer's real file operations. The
// steps build on each other: the folder is made, filled, emptied by the rename and then removed.
TEST_F(WinceDriveTest, FoldersAndFilesOnTheSystem) {
  EXPECT_EQ(HostFileMakeDir("\\Data\\Sub"), 0);
  // Spelled differently from the folder made above: lookups ignore letter case.
  EXPECT_EQ(HostFileIsDir("\\data\\SUB"), 1);
  EXPECT_EQ(HostFileMakeDir("\\Data\\Sub"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrExists, 1})) << "an existing folder";
  WriteHostFile("Data/Sub/f.txt", "x");
  EXPECT_EQ(HostFileIsFile("\\Data\\Sub\\F.TXT"), 1);
  EXPECT_EQ(HostFileIsFile("\\Data\\Sub"), 0);
  EXPECT_EQ(HostFileIsFile(""), 0);
  EXPECT_EQ(HostFileIsDir("\\Data\\Sub\\f.txt"), 0);
  EXPECT_EQ(HostFileRemoveDir("\\Data\\Sub"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotEmpty, 1})) << "a folder that holds a file";
  // Moves the file to another folder, which also empties Sub so that its removal further down can
  // succeed.
  EXPECT_EQ(HostFileRename("\\Data\\Sub\\f.txt", "\\Data\\g.txt"), 0);
  EXPECT_EQ(ReadHostFile("Data/g.txt"), "x");
  // A missing source gives kFileErrDriverFailed here, whereas removing a missing file gives
  // kFileErrNotFound.
  EXPECT_EQ(HostFileRename("\\Data\\none", "\\Data\\h.txt"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1}));
  EXPECT_EQ(HostFileRemove("\\Data\\Sub\\f.txt"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1})) << "a missing file";
  EXPECT_EQ(HostFileRemoveDir("\\Data\\Sub"), 0);
  EXPECT_EQ(HostFileRemove("\\Data\\g.txt"), 0);
  EXPECT_EQ(TakeError(), kNone);
}

// ---- Listings ----

std::vector<std::string> ListAll(const char* folder, Err* end) {
  // Reads a whole listing and hands back the error pending when it ended through end. That error
  // is taken before the extra call at the end, so it belongs to the first end alone.
  std::vector<std::string> names;
  void* listing = HostFileOpenDir(folder);
  // A marker rather than an empty list, so a folder that does not open cannot pass for an empty
  // one. In this case end is left untouched.
  if (!listing) return {"<no listing>"};
  char name[kFileNameSize];
  while (HostFileDirNext(listing, name, sizeof name) == 0) names.push_back(name);
  *end = TakeError();
  // Asking again after the end must not restart the search or give the last name again.
  EXPECT_EQ(HostFileDirNext(listing, name, sizeof name), 1) << "the end stays the end";
  EXPECT_EQ(HostFileDirClose(listing), 0);
  // The system promises no order: the names are compared in folded order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Folding the case puts "A.txt", "b.txt" and "sub" in one fixed order, so the tests can
    // compare whole vectors.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

// The exact lists also show that files and folders both appear and that "." and ".." do not.
TEST_F(WinceDriveTest, ListingsNameEachEntryOnceThenEnd) {
  MakeHostFolder("Data/Empty");
  MakeHostFolder("Data/Full");
  MakeHostFolder("Data/Full/sub");
  WriteHostFile("Data/Full/b.txt", "b");
  WriteHostFile("Data/Full/A.txt", "a");
  Err end;
  EXPECT_EQ(ListAll("\\Data\\Empty", &end), std::vector<std::string>{});
  EXPECT_EQ(end, (Err{kFileErrNotFound, 0})) << "an empty folder ends at once";
  EXPECT_EQ(ListAll("\\Data\\Full", &end), (std::vector<std::string>{"A.txt", "b.txt", "sub"}));
  EXPECT_EQ(end, (Err{kFileErrNotFound, 0}));
  // A trailing backslash on the folder must make no difference to the pattern's matches.
  EXPECT_EQ(ListAll("\\Data\\Full\\", &end), (std::vector<std::string>{"A.txt", "b.txt", "sub"}));
  EXPECT_EQ(HostFileOpenDir("\\Data\\Full\\b.txt"), nullptr) << "a file is no folder";
  EXPECT_EQ(HostFileOpenDir("\\Data\\None"), nullptr);
}

// The folder holds a file, yet the list comes out empty: a search that fails looks the same to the
// caller as an empty folder, with the same end error. The listing itself still opens, or ListAll
// would give its marker.
TEST_F(WinceDriveTest, AFailedSearchEndsTheListing) {
  WriteHostFile("Data/a.txt", "a");
  wce::WinceFailCall("FindFirstFileW", 1, wce::ERROR_GEN_FAILURE);
  Err end;
  EXPECT_EQ(ListAll("\\Data", &end), std::vector<std::string>{});
  EXPECT_EQ(end, (Err{kFileErrNotFound, 0}));
}

TEST_F(WinceDriveTest, ALongNameStaysInTheNameBuffer) {
  // Longer than the 128-byte name buffer, yet short enough for the host's file system.
  std::string longName(200, 'n');
  WriteHostFile("Data/" + longName, "x");
  void* listing = HostFileOpenDir("\\Data");
  ASSERT_NE(listing, nullptr);
  // Both members are char arrays, so the canary starts right behind the name and catches the first
  // byte written past it.
  struct {
    char name[kFileNameSize];
    char canary[256];
  } buffer;
  // The fill is not zero, so a terminator written one byte too far would show as well.
  memset(buffer.canary, 0x5A, sizeof buffer.canary);
  ASSERT_EQ(HostFileDirNext(listing, buffer.name, kFileNameSize), 0);
  // 127 characters of the 200 remain, and the last byte of the buffer holds the terminator.
  EXPECT_EQ(std::string(buffer.name), longName.substr(0, kFileNameSize - 1));
  for (char c : buffer.canary) ASSERT_EQ(c, 0x5A) << "written past the 128-byte buffer";
  HostFileDirClose(listing);
}

// ---- Truncation, size, time, space ----

TEST_F(WinceDriveTest, TruncateCutsOrRefuses) {
  // Ten bytes cut to 4 leave "0123"; the refusals that follow must leave those four bytes alone,
  // as the last check confirms.
  WriteHostFile("Data/t.bin", "0123456789");
  EXPECT_EQ(HostFileTruncate("\\Data\\t.bin", 4), 0);
  EXPECT_EQ(ReadHostFile("Data/t.bin"), "0123");
  EXPECT_EQ(TakeError(), kNone);
  EXPECT_EQ(HostFileTruncate("\\Data\\none.bin", 4), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1}));
  // Fails the cut after the file has been opened. The error then carries 2, while a missing file
  // gives kFileErrNotFound with 1.
  wce::WinceFailCall("SetEndOfFile", 1, wce::ERROR_DISK_FULL);
  EXPECT_EQ(HostFileTruncate("\\Data\\t.bin", 2), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 2}));
  // -1 reads as the seek's failure value: the file must stay whole.
  EXPECT_EQ(HostFileTruncate("\\Data\\t.bin", -1), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 2}));
  EXPECT_EQ(ReadHostFile("Data/t.bin"), "0123");
}

// A missing file, a folder and a failing query all give -1, and none of them reports an error, as
// the single check near the end shows.
TEST_F(WinceDriveTest, SizeOfFilesOnly) {
  WriteHostFile("Data/ten.bin", "0123456789");
  MakeHostFolder("Data/Sub");
  EXPECT_EQ(HostFileSize("\\Data\\ten.bin"), 10);
  EXPECT_EQ(HostFileSize("\\Data\\none.bin"), -1);
  EXPECT_EQ(HostFileSize("\\Data\\Sub"), -1);
  wce::WinceFailCall("GetFileSize", 1, wce::ERROR_GEN_FAILURE);
  EXPECT_EQ(HostFileSize("\\Data\\ten.bin"), -1);
  // Open for writing, through the streams: what was written is its size.
  HostPoolRecord record = {};
  ASSERT_EQ(HostFileOpen(&record, "\\Data\\w.bin", kOpenModeW), 0);
  EXPECT_EQ(HostFileSize("\\Data\\w.bin"), 0);
  ASSERT_EQ(HostFileWrite("abcde", 5, &record), 5);
  // Asked while the stream is still open: the five bytes count because writes are not held back in
  // a buffer.
  EXPECT_EQ(HostFileSize("\\Data\\w.bin"), 5);
  EXPECT_EQ(TakeError(), kNone);
  EXPECT_EQ(HostFileClose(&record), 0);
}

// The first value, one second after the start of 1970, catches a wrong starting point. The second
// adds half a second: 946684800 * 1000 + 500 = 946684800500, which needs 64 bits and shows that
// the fraction is kept.
TEST_F(WinceDriveTest, ModificationTimeInMillisecondsSince1970) {
  WriteHostFile("Data/a.bin", "a");
  SetHostMtime("Data/a.bin", 1, 0);  // 1970-01-01 00:00:01 UTC
  EXPECT_EQ(HostFileModTime("\\Data\\a.bin"), 1000);
  SetHostMtime("Data/a.bin", 946684800, 500000000);  // 2000-01-01 00:00:00.5 UTC
  EXPECT_EQ(HostFileModTime("\\Data\\a.bin"), 946684800500);
  EXPECT_EQ(TakeError(), kNone);
  // -1 stands for failure, and unlike the size query this one also reports an error.
  EXPECT_EQ(HostFileModTime("\\Data\\none.bin"), -1);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 2}));
}

TEST_F(WinceDriveTest, SpaceOfTheFolderItself) {
  MakeHostFolder("Storage Card");
  MakeHostFolder("Storage Card/G");
  struct statvfs vs;
  // Asks the host about the sandbox's root, which lies on the same file system as the folders made
  // above.
  ASSERT_EQ(statvfs(root_.c_str(), &vs), 0);
  // Free bytes move with whatever else runs on the machine; the total does not.
  EXPECT_GT(HostFileFreeSpace("\\Storage Card\\G"), 0u);
  // f_blocks counts units of f_frsize bytes; the braces widen it to 64 bits before the product,
  // which could overflow a 32-bit type.
  EXPECT_EQ(HostFileTotalSpace("\\Storage Card\\G"), static_cast<int64_t>(uint64_t{vs.f_blocks} * vs.f_frsize));
  EXPECT_EQ(TakeError(), kNone);
  // A failed query gives 0, the same number as a full volume; the reported error tells the two
  // apart.
  EXPECT_EQ(HostFileFreeSpace("\\Storage Card\\None"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1}));
  EXPECT_EQ(HostFileTotalSpace("\\None"), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1}));
}

// Two spellings of one file must give the same device and inode, and two files must differ in at
// least one of them. Both numbers are compared, since an inode number is unique just within its
// device.
TEST_F(WinceDriveTest, IdentityIsTheFileWhateverTheSpelling) {
  WriteHostFile("Data/a.bin", "a");
  WriteHostFile("Data/b.bin", "b");
  FileIdentity a = {}, a2 = {}, b = {};
  // Stays open across the queries, so the identity must be readable without clashing with a
  // writer's access to the file.
  HostPoolRecord writer = {};
  ASSERT_EQ(HostFileOpen(&writer, "\\Data\\a.bin", kOpenModeRPlus), 0);
  ASSERT_EQ(HostFileIdentity("\\Data\\a.bin", &a), 0) << "also while the file is open for writing";
  ASSERT_EQ(HostFileIdentity("\\DATA\\A.BIN", &a2), 0);
  ASSERT_EQ(HostFileIdentity("\\Data\\b.bin", &b), 0);
  EXPECT_TRUE(a.device == a2.device && a.inode == a2.inode);
  EXPECT_FALSE(a.device == b.device && a.inode == b.inode);
  EXPECT_EQ(HostFileIdentity("\\Data\\none.bin", &b), 1);
  HostFileClose(&writer);
}

// ---- Host paths that do not fit ----

// A path of exactly n units: "\Data\" and the rest of the name.
std::string PathOfUnits(size_t n, char fill) { return "\\Data\\" + std::string(n - 6, fill); }

// Runs each primitive with a path of 131 units, and checks its failure value, the reported error,
// and that the named system call was not made. The lengths at the very edge follow: 127 units for
// a plain path and 125 for a folder that is listed.
TEST_F(WinceDriveTest, PathsThatDoNotFitAreRefusedNotCut) {
  // An existing file whose path is the first 127 units of a longer one: cut, the longer path
  // would reach it.
  std::string fits = PathOfUnits(127, 'n');
  // substr(6) drops the leading "\Data\", leaving the name as the host knows it inside the
  // sandbox's folder.
  WriteHostFile("Data/" + fits.substr(6), "keep");
  std::string longer = fits + ".bak";
  struct Case {
    const char* what;
    const char* call;  // the system call that must not be made
    // Wraps calls with different return types into one signature, so the loop below can treat them
    // alike.
    std::function<int64_t()> run;
    // The failure value differs by call: 1 for the operations, 0 for the yes/no and space queries,
    // -1 for the time.
    int64_t refused;
  };
  const Case cases[] = {
      {"remove", "DeleteFileW", [&] { return HostFileRemove(longer.c_str()); }, 1},
      {"removeDir", "RemoveDirectoryW", [&] { return HostFileRemoveDir(longer.c_str()); }, 1},
      {"makeDir", "CreateDirectoryW", [&] { return HostFileMakeDir(longer.c_str()); }, 1},
      {"isDir", "GetFileAttributesW", [&] { return HostFileIsDir(longer.c_str()); }, 0},
      {"isFile", "fopen", [&] { return HostFileIsFile(longer.c_str()); }, 0},
      {"truncate", "CreateFileW", [&] { return HostFileTruncate(longer.c_str(), 0); }, 1},
      {"modTime", "CreateFileW", [&] { return HostFileModTime(longer.c_str()); }, -1},
      {"rename", "MoveFileW", [&] { return HostFileRename(longer.c_str(), "\\Data\\x"); }, 1},
      {"renameTo", "MoveFileW", [&] { return HostFileRename("\\Data\\x", longer.c_str()); }, 1},
      {"freeSpace", "GetDiskFreeSpaceExW", [&] { return static_cast<int64_t>(HostFileFreeSpace(longer.c_str())); }, 0},
      {"totalSpace", "GetDiskFreeSpaceExW", [&] { return HostFileTotalSpace(longer.c_str()); }, 0},
      {"openDir", "FindFirstFileW", [&] { return HostFileOpenDir(longer.c_str()) != nullptr; }, 0},
      {"open", "fopen", [&] {
         // Opened in a mode that creates or truncates: if the path were cut, this call would empty
         // the file that holds "keep".
         HostPoolRecord record = {};
         return static_cast<int64_t>(HostFileOpen(&record, longer.c_str(), kOpenModeW));
       }, 1},
  };
  for (const Case& c : cases) {
    // Counted anew for each case, since several cases share a system call such as CreateFileW.
    int before = wce::WinceCallsOf(c.call);
    EXPECT_EQ(c.run(), c.refused) << c.what;
    EXPECT_EQ(TakeError(), kRefused) << c.what;
    EXPECT_EQ(wce::WinceCallsOf(c.call), before) << c.what << " asked the system";
  }
  // The file under the shortened name survived the remove, truncate, rename and open calls above.
  EXPECT_EQ(ReadHostFile("Data/" + fits.substr(6)), "keep");
  // 127 units and the terminator fit.
  EXPECT_EQ(HostFileIsFile(fits.c_str()), 1);
  EXPECT_EQ(HostFileRemove(fits.c_str()), 0);
  EXPECT_EQ(TakeError(), kNone);
  // A folder's pattern takes two more units.
  MakeHostFolder("Data/" + PathOfUnits(125, 'd').substr(6));
  // The folder of 126 units really exists, so the refusal below comes from its length and not from
  // a missing folder.
  MakeHostFolder("Data/" + PathOfUnits(126, 'd').substr(6));
  // 125 units, two for the pattern and one for the terminator make exactly 128.
  void* listing = HostFileOpenDir(PathOfUnits(125, 'd').c_str());
  EXPECT_NE(listing, nullptr);
  EXPECT_EQ(TakeError(), kNone);
  if (listing) HostFileDirClose(listing);
  EXPECT_EQ(HostFileOpenDir(PathOfUnits(126, 'd').c_str()), nullptr) << "no room for the pattern";
  EXPECT_EQ(TakeError(), kRefused);
}

// The size query has a larger buffer than the other calls: 255 units and the terminator fill it,
// and one more unit is refused before the file is opened.
TEST_F(WinceDriveTest, TheSizeQueryTakes256Units) {
  std::string fits = PathOfUnits(255, 's');
  WriteHostFile("Data/" + fits.substr(6), "12345");
  EXPECT_EQ(HostFileSize(fits.c_str()), 5);
  EXPECT_EQ(TakeError(), kNone);
  int before = wce::WinceCallsOf("CreateFileW");
  EXPECT_EQ(HostFileSize((fits + "x").c_str()), -1);
  EXPECT_EQ(TakeError(), kRefused);
  EXPECT_EQ(wce::WinceCallsOf("CreateFileW"), before);
}

// ---- Roles ----

TEST_F(WinceDriveTest, PathsAreTheSystemsAsGiven) {
  // A writable array and not a literal, because the conversion changes the text in place.
  char path[] = "/Data/Sub/f.txt";
  HostPathToNative(path);
  EXPECT_STREQ(path, "\\Data\\Sub\\f.txt");
  char name[] = "\\DATA\\Sub";
  HostPathResolveCaseInsensitive(name);
  EXPECT_STREQ(name, "\\DATA\\Sub") << "letter case is the file system's business";
  EXPECT_EQ(HostPathInsideRoot("\\Data", "\\Data\\..\\x"), 1);
}

// Covers each of the three answers; a path of 128 units counts as unknown, just like a missing
// one.
TEST_F(WinceDriveTest, PathKindsAreFilesAndFolders) {
  WriteHostFile("Data/f.txt", "f");
  EXPECT_EQ(HostPathKindOf("\\DATA"), kHostPathFolder);
  EXPECT_EQ(HostPathKindOf("\\Data\\F.txt"), kHostPathFile);
  EXPECT_EQ(HostPathKindOf("\\Data\\none"), kHostPathUnknown);
  EXPECT_EQ(HostPathKindOf(PathOfUnits(128, 'k').c_str()), kHostPathUnknown);
}

TEST_F(WinceDriveTest, TheFileModuleStartMountsTheDataFolder) {
  // Starts the module afresh, because the fixture has replaced the root that FileInit chose.
  FileStop();
  ASSERT_EQ(FileInit(), 0);
  char folder[kFileHostPathSize];
  ASSERT_EQ(HostPlatformCurrentFolder(folder, sizeof folder), 0);
  ASSERT_NE(FileDriveHostRoot(kDriveRam), nullptr);
  EXPECT_STREQ(FileDriveHostRoot(kDriveRam), folder);
  for (int drive : {kDriveRom, kDriveRst, kDriveTmp}) EXPECT_EQ(FileDriveHostRoot(drive), nullptr) << drive;
}

// ---- The File module over these primitives ----

TEST_F(WinceDriveTest, PrefixLessFilesLiveInTheDataFolder) {
  uint32_t h = n7qFileOpen("new.txt", "wb");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(n7qFileWrite("hello", 1, 5, h), 5);
  EXPECT_EQ(n7qFileClose(h), 0);
  EXPECT_EQ(ReadHostFile("Data/new.txt"), "hello");
  EXPECT_EQ(n7qFileGetPathInt("new.txt", 4), 5);
  EXPECT_EQ(n7qFileOpen("missing.txt", "rb"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1})) << "no rom:// to look in";
  EXPECT_EQ(n7qFileGetInt(1), 0) << "rom:// is not mounted";
  EXPECT_EQ(FileDriveIndex("rom://new.txt"), -1);
  EXPECT_EQ(FileDriveIndex("tmp://new.txt"), -1);
  EXPECT_EQ(FileDriveIndex("rst://new.txt"), -1);
}

TEST_F(WinceDriveTest, MappedPathsUseBackslashes) {
  char out[kFileHostPathSize];
  // The prefix is replaced by the drive's root, and the slash inside the rest of the path is
  // turned as well.
  ASSERT_EQ(FileMapToHostPath(out, "ram://Sub/f.txt", kDriveRam, sizeof out, kFileErrorDevice), 0);
  EXPECT_STREQ(out, "\\Data\\Sub\\f.txt");
}

// The rule loader_linux keeps too: a name that holds a control byte is refused as one the
// system does not have, the same error for each call, before the layer sees it.
TEST_F(WinceDriveTest, NamesWithControlBytesAreRefused) {
  // The rename's source has to exist, so that a failing rename can be blamed on the target's name
  // alone.
  uint32_t h = n7qFileOpen("src.txt", "wb");
  ASSERT_NE(h, 0u);
  n7qFileClose(h);
  TakeError();
  // The second name is a tab character followed by "here"; the third shows that a drive prefix
  // does not get round the rule.
  for (const char* name : {"a\x01.txt", "tab\there", "ram://x\x1f"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(n7qFileOpen(name, "wb"), 0u);
    // The open reports kFileErrDriverFailed, while making a folder and renaming report
    // kFileErrNotFound.
    EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1}));
    EXPECT_EQ(n7qFileMakeDirectory(name), 1);
    EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1}));
    EXPECT_EQ(n7qFileRename("src.txt", name), 1);
    EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1}));
    EXPECT_EQ(n7qFileCheckExists(name), 0);
  }
  // The refused renames must have left the source under its old name.
  EXPECT_EQ(n7qFileCheckExists("src.txt"), 1);
}

// The names a listing of the folder gives through the File module, in its order; a listing
// that does not open gives {"<no listing>"}.
std::vector<std::string> ListedNames(const char* folder) {
  // Unlike ListAll, nothing is sorted here, so the expected vectors also pin the order in which
  // the module gives the names.
  FileList* list = n7qFileListDirectory(folder);
  if (!list) return {"<no listing>"};
  char name[kFileNameSize];
  std::vector<std::string> names;
  while (n7qFileListNext(list, name, sizeof name) == 0) names.push_back(name);
  n7qFileListClose(list);
  return names;
}

// Repeats the main operations by short names, to show that the module passes the primitives'
// results and error codes through unchanged.
TEST_F(WinceDriveTest, PathOperationsThroughTheModule) {
  WriteHostFile("Data/ten.bin", "0123456789");
  EXPECT_EQ(n7qFileDelete("none.bin"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1}));
  EXPECT_EQ(n7qFileMakeDirectory("Sub"), 0);
  EXPECT_EQ(n7qFileMakeDirectory("Sub"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrExists, 1}));
  // Written straight to the host, so the folder is not empty although the module did not create
  // the file.
  WriteHostFile("Data/Sub/in.txt", "x");
  EXPECT_EQ(n7qFileDeleteDirectory("Sub"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotEmpty, 1}));
  EXPECT_EQ(n7qFileTruncate("ten.bin", 3), 0);
  EXPECT_EQ(ReadHostFile("Data/ten.bin"), "012");
  SetHostMtime("Data/ten.bin", 1, 0);
  EXPECT_EQ(n7qFileGetModifiedTime("ten.bin"), 1000);
  // Moves the truncated file into Sub, which is why the listing at the end holds two names.
  EXPECT_EQ(n7qFileRename("ten.bin", "Sub/three.bin"), 0);
  EXPECT_EQ(ReadHostFile("Data/Sub/three.bin"), "012");
  EXPECT_GT(n7qFileGetDriveFreeSpace(kDriveRam), 0);
  EXPECT_EQ(n7qFileGetDriveFreeSpace(kDriveRom), 0);
  EXPECT_EQ(ListedNames("Sub"), (std::vector<std::string>{"in.txt", "three.bin"}));
}

// An executable at the top of the device has the data folder "": its drive is "\" itself.
TEST_F(WinceDriveTest, ADataFolderAtTheTopIsTheTopFolder) {
  // With an empty root the paths start at the backslash itself, which the mapping must not double
  // or lose.
  FileDriveSetRoot(kDriveRam, "");
  EXPECT_EQ(n7qFileGetPathInt("ram://", 1), 1) << "the drive's own folder is a folder";
  EXPECT_EQ(n7qFileMakeDirectory("ram://Top"), 0);
  uint32_t h = n7qFileOpen("ram://Top/t.txt", "wb");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(n7qFileWrite("top", 1, 3, h), 3);
  EXPECT_EQ(n7qFileClose(h), 0);
  EXPECT_EQ(ReadHostFile("Top/t.txt"), "top");
  // Data was made by the fixture's set-up; it appears because the drive is now the whole sandbox.
  EXPECT_EQ(ListedNames("ram://"), (std::vector<std::string>{"Data", "Top"}));
  EXPECT_GT(n7qFileGetDriveFreeSpace(kDriveRam), 0);
  EXPECT_EQ(n7qFileGetDriveFreeSpace(kDriveRaw), 0) << "raw:// has no folder to ask about";
}

TEST_F(WinceDriveTest, OneWriterWhateverTheLetterCase) {
  WriteHostFile("Data/w.txt", "w");
  uint32_t writer = n7qFileOpen("w.txt", "r+b");
  ASSERT_NE(writer, 0u);
  EXPECT_EQ(n7qFileOpen("W.TXT", "rb"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1}));
  EXPECT_EQ(n7qFileOpen("raw://\\Data\\W.txt", "rb"), 0u) << "the host path reaches the same file";
  EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1}));
  EXPECT_EQ(n7qFileClose(writer), 0);
  // Once the writer is closed the same open succeeds, so the refusal did not outlast the handle.
  uint32_t reader = n7qFileOpen("W.TXT", "rb");
  EXPECT_NE(reader, 0u);
  n7qFileClose(reader);
}

// The system's rename refuses a target that exists: blocks are put over one another, across
// runs, and a put killed at any step leaves the old block or the new one.
TEST_F(WinceDriveTest, SecureStoragePutsReplaceTheBlock) {
  // The first pass creates the block and the next two replace it, each after a restart of the
  // module. Equal lengths mean that just the content can tell them apart.
  for (const char* block : {"first", "again", "third"}) {
    ASSERT_EQ(n7qSecureStoragePut(block, 5), 0) << block;
    char back[5];
    ASSERT_EQ(n7qSecureStorageGet(back, 5), 0) << block;
    EXPECT_EQ(std::string(back, 5), block);
    // A later run starts the File module again.
    FileStop();
    // The restart mounts the module's own folder again, so the root must be set once more for the
    // next block to land in the same place.
    ASSERT_EQ(FileInit(), 0);
    FileDriveSetRoot(kDriveRam, "\\Data");
  }
  // The block follows the first four bytes of the file, which are skipped here.
  EXPECT_EQ(ReadHostFile("Data/appdata.bvk").substr(4), "third");
}

TEST_F(WinceDriveTest, ASecureStoragePutKilledAtAnyStepLeavesABlock) {
  // The block's own file comes first, then the two that a put may use on its way; the code below
  // picks those by index 1 and 2.
  const char* const kNames[] = {"appdata.bvk", "appdata.bvk.new", "appdata.bvk.old"};
  // The helper gets two callbacks: one sets the folder up afresh, with or without an old block,
  // and the other names the working files left behind.
  n7q_test::CheckPutKilledAtEachChange(
      [&](bool withOld) {
        // Files that are absent make unlink fail, which is fine and goes unchecked: the aim is a
        // folder without any of the three.
        for (const char* name : kNames) unlink(Host(std::string("Data/") + name).c_str());
        if (withOld) {
          ASSERT_EQ(n7qSecureStoragePut("old block 1", 11), 0);
        }
      },
      [&] {
        std::string left;
        for (const char* name : {kNames[1], kNames[2]})
          if (n7q_test::HostExists(Host(std::string("Data/") + name))) left += std::string(name) + " ";
        // Empty when neither working file remains; otherwise the names, so a failure can show
        // which one stayed.
        return left;
      });
}

// A FIFO or a link to a device in the data folder is no file of the system's: not a file, not
// a folder, and the File module finds nothing there (as loader_linux finds no file).
TEST_F(WinceDriveTest, SpecialHostFilesAreNoFiles) {
  // Opening a FIFO for reading normally waits for a writer, so a check that simply tried to open
  // the path could hang the test.
  ASSERT_EQ(mkfifo(Host("Data/x.n7q").c_str(), 0666), 0);
  // /dev/zero has no end, so reading it as an ordinary file would not finish. The link also shows
  // that its target's kind is what counts.
  ASSERT_EQ(symlink("/dev/zero", Host("Data/n7q.wqt").c_str()), 0);
  for (const char* path : {"\\Data\\x.n7q", "\\Data\\n7q.wqt"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(HostFileIsFile(path), 0);
    EXPECT_EQ(HostFileIsDir(path), 0);
    EXPECT_EQ(HostPathKindOf(path), kHostPathUnknown);
  }
  EXPECT_EQ(n7qFileCheckExists("n7q.wqt"), 0);
  EXPECT_EQ(n7qFileOpen("x.n7q", "rb"), 0u);
  // The listing opens but skips both entries, in agreement with the single-path queries above.
  EXPECT_EQ(ListedNames("ram://"), (std::vector<std::string>{})) << "nothing to list";
}

}  // namespace
