// The File module driven over a real folder tree: rom:// and ram:// on two folders of a
// temporary directory, the folder driver and the host's file primitives underneath.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "error_state.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "temp_folder.h"
#include "file_test_support.h"
#include "thread_state_fixture.h"

namespace {

using n7q_test::Err;
using n7q_test::TakeError;

using n7q_test::HostExists;
using n7q_test::ReadHostFile;
using n7q_test::WriteHostFile;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because errors are recorded per thread: without a record, the error checks would
    // find nothing.
    n7q_test::AttachTestThread();
    base_ = n7q_test::MakeTempFolder("n7q_files_");
    ASSERT_FALSE(base_.empty());
    rom_ = base_ + "/rom";
    ram_ = base_ + "/ram";
    mkdir(rom_.c_str(), 0755);
    mkdir(ram_.c_str(), 0755);
    // Mixed-case names on the read-only side.
    mkdir((rom_ + "/Data").c_str(), 0755);
    WriteHostFile(rom_ + "/Data/Level1.DAT", "level one");
    WriteHostFile(rom_ + "/Shared.txt", "from rom");
    WriteHostFile(rom_ + "/only_rom.bin", "0123456789");
    // The same name with other text on each drive, so that a read shows which drive answered.
    WriteHostFile(ram_ + "/Shared.txt", "from ram");
    WriteHostFile(ram_ + "/ten.bin", "0123456789");
    // Lies beside the two roots, not inside them: the path tests try to reach it with parent parts
    // and links.
    WriteHostFile(base_ + "/secret", "outside");
    ASSERT_EQ(FileInit(), 0);
    // Roots are set after FileInit, since a freshly started module has neither drive.
    FileDriveSetRoot(kDriveRom, rom_.c_str());
    FileDriveSetRoot(kDriveRam, ram_.c_str());
    TakeError();
  }

  void TearDown() override {
    // Stopping the module closes what a test left open and writes out its waiting bytes, so it
    // must happen while the folder still exists.
    FileStop();
    n7q_test::RemoveTree(base_);
    n7q_test::DetachTestThread();
  }

  // Reads to the end in pieces of up to 64 bytes and takes the end-of-file error with it, so a
  // caller's next TakeError starts empty. Works only when nothing but the end of the file was
  // reported since the last TakeError.
  std::string ReadAll(uint32_t h) {
    std::string out;
    char buf[64];
    int32_t n;
    while ((n = n7qFileRead(buf, 1, sizeof buf, h)) > 0) out.append(buf, n);
    // The read that finds the end reports it.
    EXPECT_EQ(TakeError(), (Err{kFileErrEndOfFile, 0}));
    return out;
  }

  std::string base_, rom_, ram_;
};

TEST_F(FileTest, ReadWriteSeekTellSizeOnRam) {
  uint32_t h = n7qFileOpen("notes.bin", "w+b");
  ASSERT_NE(h, 0u);
  // Handles are numbered 1000 to 1031, one for each of the 32 places in the handle table.
  EXPECT_GE(h, 1000u);
  EXPECT_LE(h, 1031u);
  EXPECT_EQ(n7qFileWrite("hello world", 1, 11, h), 11);
  EXPECT_EQ(n7qFileTell(h), 11);
  EXPECT_EQ(n7qFileGetSize(h), 11);
  EXPECT_EQ(n7qFileSeek(h, 6, 0), 0);
  char buf[8] = {};
  EXPECT_EQ(n7qFileRead(buf, 1, 5, h), 5);
  EXPECT_STREQ(buf, "world");
  // Five back from the end of 11 bytes is position 6, the "w". The character written there turns
  // "world" into "World".
  EXPECT_EQ(n7qFileSeek(h, -5, 2), 0);
  EXPECT_EQ(n7qFileTell(h), 6);
  EXPECT_EQ(n7qFilePutChar('W', h), 'W');
  EXPECT_EQ(n7qFileClose(h), 0);
  EXPECT_EQ(ReadHostFile(ram_ + "/notes.bin"), "hello World");
  EXPECT_EQ(TakeError(), (Err{0, 0}));
}

TEST_F(FileTest, TruncateRenameDeleteAndFolders) {
  EXPECT_EQ(n7qFileTruncate("ten.bin", 4), 0);
  EXPECT_EQ(ReadHostFile(ram_ + "/ten.bin"), "0123");
  EXPECT_EQ(n7qFileRename("ten.bin", "four.bin"), 0);
  EXPECT_FALSE(HostExists(ram_ + "/ten.bin"));
  EXPECT_EQ(ReadHostFile(ram_ + "/four.bin"), "0123");
  EXPECT_EQ(n7qFileMakeDirectory("sub"), 0);
  uint32_t h = n7qFileOpen("sub/a.txt", "wb");
  ASSERT_NE(h, 0u);
  n7qFileClose(h);
  // Query 1 asks whether the path is a folder and query 0 whether it is a file; both answer 1 for
  // yes.
  EXPECT_EQ(n7qFileGetPathInt("sub", 1), 1);
  EXPECT_EQ(n7qFileGetPathInt("sub/a.txt", 0), 1);
  EXPECT_EQ(n7qFileDeleteDirectory("sub"), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotEmpty, 1}));
  EXPECT_EQ(n7qFileDelete("sub/a.txt"), 0);
  EXPECT_EQ(n7qFileDeleteDirectory("sub"), 0);
  EXPECT_FALSE(HostExists(ram_ + "/sub"));
  EXPECT_EQ(n7qFileDelete("four.bin"), 0);
  EXPECT_EQ(n7qFileCheckExists("four.bin"), 0);
  // Bytes still in the shared buffer reach the file before a path operation changes it.
  h = n7qFileOpen("pending.bin", "wb");
  // The ten bytes fit the buffer and are not on disk yet. If the truncation ran before they were
  // written out, the close would put all ten back and undo it.
  ASSERT_EQ(n7qFileWrite("0123456789", 1, 10, h), 10);
  EXPECT_EQ(n7qFileTruncate("pending.bin", 4), 0);
  n7qFileClose(h);
  EXPECT_EQ(ReadHostFile(ram_ + "/pending.bin"), "0123");
  EXPECT_EQ(TakeError(), (Err{0, 0}));
}

// One row per failing call: what it returns and the error triple it leaves.
TEST_F(FileTest, ErrorTriples) {
  struct Row {
    const char* what;
    int64_t (*call)();
    int64_t result;
    Err error;
  };
  // Static, because the rows hold plain function pointers: a lambda that captured a local could
  // not be stored in them. With 128 characters the path is one longer than the limit.
  static std::string long_path(128, 'a');
  mkdir((ram_ + "/saves").c_str(), 0755);
  // Handle 1031 lies in the valid range but is not open, while 999 and 2000 lie outside it; all
  // three get the same error. A parent path is reported as not found (4), not as a bad path (11).
  const Row rows[] = {
      {"delete missing", [] { return (int64_t)n7qFileDelete("missing.txt"); }, 1, {4, 1}},
      {"mkdir existing", [] { return (int64_t)n7qFileMakeDirectory("saves"); }, 1, {1001, 1}},
      {"mkdir over file", [] { return (int64_t)n7qFileMakeDirectory("ten.bin"); }, 1, {1001, 1}},
      {"open missing", [] { return (int64_t)n7qFileOpen("missing.txt", "rb"); }, 0, {4, 1}},
      {"open rom write", [] { return (int64_t)n7qFileOpen("rom://Shared.txt", "wb"); }, 0, {1003, 1}},
      {"bad mode", [] { return (int64_t)n7qFileOpen("ten.bin", "rx"); }, 0, {1000, 2}},
      {"null path", [] { return (int64_t)n7qFileOpen(nullptr, "rb"); }, 0, {1, 2}},
      {"null mode", [] { return (int64_t)n7qFileOpen("ten.bin", nullptr); }, 0, {1, 2}},
      {"long path", [] { return (int64_t)n7qFileOpen(long_path.c_str(), "rb"); }, 0, {11, 1}},
      {"parent path", [] { return (int64_t)n7qFileOpen("../secret", "rb"); }, 0, {4, 1}},
      {"bad handle close", [] { return (int64_t)n7qFileClose(999); }, 1, {1, 2}},
      {"bad handle read", [] { char b[4]; return (int64_t)n7qFileRead(b, 1, 4, 1031); }, 0, {1, 2}},
      {"bad handle tell", [] { return (int64_t)n7qFileTell(2000); }, -1, {1, 2}},
      {"rename rom-only", [] { return (int64_t)n7qFileRename("only_rom.bin", "new.bin"); }, 1, {1003, 1}},
      {"rename onto file", [] { return (int64_t)n7qFileRename("ten.bin", "Shared.txt"); }, 1, {1001, 1}},
      {"rename folder", [] { return (int64_t)n7qFileRename("Data", "Data2"); }, 1, {4, 1}},
      {"get int unknown", [] { return (int64_t)n7qFileGetInt(9); }, -1, {1, 1}},
      {"path query unknown", [] { return n7qFileGetPathInt("ten.bin", 7); }, -1, {1, 1}},
      {"path query missing size", [] { return n7qFileGetPathInt("missing", 4); }, -1, {4, 1}},
      {"unsupported", [] { return (int64_t)n7qFileUnsupported(); }, 1, {1, 1}},
      {"list missing", [] { return (int64_t)(n7qFileListDirectory("nothere") != nullptr); }, 0, {4, 1}},
      {"list empty path", [] { return (int64_t)(n7qFileListDirectory("") != nullptr); }, 0, {11, 1}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.call(), r.result) << r.what;
    // Taken after each call, so one row's error cannot pass for the next one's.
    EXPECT_EQ(TakeError(), r.error) << r.what;
  }
}

TEST_F(FileTest, ReadsAndErrorsOnHandles) {
  uint32_t h = n7qFileOpen("ten.bin", "rb");
  ASSERT_NE(h, 0u);
  char buf[12];
  // The result counts whole items: ten bytes hold two items of four, and the two bytes left over
  // only show up as the end-of-file error.
  EXPECT_EQ(n7qFileRead(buf, 4, 3, h), 2);
  EXPECT_EQ(TakeError(), (Err{kFileErrEndOfFile, 0}));
  EXPECT_EQ(n7qFileEOF(h), 1);
  EXPECT_EQ(n7qFileSeek(h, 0, 3), 1);
  EXPECT_EQ(TakeError(), (Err{1, 1}));
  EXPECT_EQ(n7qFileSeek(h, -1, 0), 1);
  EXPECT_EQ(TakeError(), (Err{1, 1}));
  // Eleven back from the end of ten bytes would be position -1 and is refused; ten back is
  // position 0 and allowed. The successful seek also clears the end-of-file state.
  EXPECT_EQ(n7qFileSeek(h, -11, 2), 1);
  EXPECT_EQ(TakeError(), (Err{1, 1}));
  EXPECT_EQ(n7qFileSeek(h, -10, 2), 0);
  EXPECT_EQ(n7qFileEOF(h), 0);
  n7qFileClose(h);

  h = n7qFileOpen("rom://only_rom.bin", "rb");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(n7qFileWrite("x", 1, 1, h), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotWritable, 1}));
  EXPECT_EQ(n7qFilePutChar('x', h), -1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotWritable, 1}));
  char line[16];
  // A buffer of one byte has room for the terminator only: the call succeeds with an empty string
  // and consumes nothing, so the next call still gets the whole line.
  EXPECT_EQ(n7qFileReadString(line, 1, h), line);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(n7qFileReadString(line, sizeof line, h), line);
  EXPECT_STREQ(line, "0123456789");
  EXPECT_EQ(n7qFileReadString(line, sizeof line, h), nullptr);
  // With size 0 not even the terminator fits, so this is an error and not an empty line.
  EXPECT_EQ(n7qFileReadString(line, 0, h), nullptr);
  EXPECT_EQ(TakeError(), (Err{1, 1}));
  n7qFileClose(h);
}

TEST_F(FileTest, OneWriterManyReaders) {
  uint32_t a = n7qFileOpen("ten.bin", "rb");
  uint32_t b = n7qFileOpen("TEN.BIN", "rb");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(n7qFileOpen("Ten.bin", "wb"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1}));
  n7qFileClose(a);
  n7qFileClose(b);
  uint32_t w = n7qFileOpen("ten.bin", "r+b");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(n7qFileOpen("ten.bin", "rb"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1}));
  n7qFileClose(w);
  // Closing the writer frees the file for readers again.
  EXPECT_NE(a = n7qFileOpen("ten.bin", "rb"), 0u);
  n7qFileClose(a);
}

// Every path that reaches a file open for writing is refused alike, and a refused "wb" leaves
// the file whole; two files whose names differ only in case are not one file.
TEST_F(FileTest, OneWriterPerFileWhateverThePath) {
  symlink((ram_ + "/ten.bin").c_str(), (ram_ + "/ten_link").c_str());
  // A hard link is a second name for the same file. Unlike the symbolic link above, it holds no
  // target path that could be followed back to ten.bin.
  ASSERT_EQ(link((ram_ + "/ten.bin").c_str(), (ram_ + "/ten_hard").c_str()), 0);
  const std::string raw = "raw://" + ram_ + "/ten.bin";
  const std::string aliases[] = {"ten.bin", "ram://ten.bin", "RAM://TEN.BIN", raw,
                                 "ten_link", "ram://ten_hard"};
  // "wb" is left out as the writer's mode: it would empty ten.bin when it opens, and the content
  // check after the loops could no longer tell whether a refused "wb" had done so.
  for (const char* writerMode : {"r+b", "ab"}) {
    for (const std::string& writer : {std::string("ten.bin"), raw}) {
      uint32_t w = n7qFileOpen(writer.c_str(), writerMode);
      ASSERT_NE(w, 0u) << writer;
      for (const std::string& alias : aliases) {
        for (const char* mode : {"rb", "wb"}) {
          EXPECT_EQ(n7qFileOpen(alias.c_str(), mode), 0u) << writer << " open, then " << alias << " " << mode;
          EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1})) << alias << " " << mode;
        }
      }
      EXPECT_EQ(n7qFileClose(w), 0);
    }
  }
  EXPECT_EQ(ReadHostFile(ram_ + "/ten.bin"), "0123456789");
  // Readers share the file through any path; a writer through any path is then refused.
  std::vector<uint32_t> readers;
  // Six handles are open on one file here, each through another path. All stay open during the
  // next loop, so that each attempt to write meets readers.
  for (const std::string& alias : aliases) {
    readers.push_back(n7qFileOpen(alias.c_str(), "rb"));
    EXPECT_NE(readers.back(), 0u) << alias;
  }
  for (const std::string& alias : aliases) {
    EXPECT_EQ(n7qFileOpen(alias.c_str(), "r+b"), 0u) << alias;
    EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1})) << alias;
  }
  for (uint32_t r : readers) n7qFileClose(r);
  // A file created by the open is known as soon as it exists.
  uint32_t w = n7qFileOpen("fresh.bin", "wb");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(n7qFileOpen(("raw://" + ram_ + "/fresh.bin").c_str(), "rb"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1}));
  n7qFileClose(w);
  WriteHostFile(ram_ + "/twin.txt", "lower");
  WriteHostFile(ram_ + "/Twin.txt", "capital");
  // One is open for writing while the other is opened for reading. This works only because the two
  // names are separate files on a case-sensitive host.
  w = n7qFileOpen("twin.txt", "r+b");
  uint32_t r = n7qFileOpen("Twin.txt", "rb");
  EXPECT_NE(w, 0u);
  EXPECT_NE(r, 0u);
  n7qFileClose(r);
  n7qFileClose(w);
  EXPECT_EQ(TakeError(), (Err{0, 0}));
}

TEST_F(FileTest, TextModeTranslatesCarriageReturns) {
  WriteHostFile(ram_ + "/text.txt", std::string("a\r\nb\rc\r"));
  uint32_t h = n7qFileOpen("text.txt", "r");
  ASSERT_NE(h, 0u);
  // A carriage return before a line feed is dropped, one before another byte is kept, and one at
  // the very end of the file is dropped. Reading by character must give the same text, and binary
  // mode all seven bytes.
  EXPECT_EQ(ReadAll(h), "a\nb\rc");
  n7qFileClose(h);
  h = n7qFileOpen("text.txt", "rt");
  std::string chars;
  for (int c; (c = n7qFileGetChar(h)) >= 0;) chars.push_back(static_cast<char>(c));
  EXPECT_EQ(chars, "a\nb\rc");
  EXPECT_EQ(TakeError(), (Err{kFileErrEndOfFile, 0}));
  n7qFileClose(h);
  h = n7qFileOpen("text.txt", "rb");
  EXPECT_EQ(ReadAll(h), std::string("a\r\nb\rc\r"));
  n7qFileClose(h);
}

// After a carriage return, text-mode reading holds the next byte back: the position stands at
// that byte, so telling, seeking, sizing, writing and reading a line all start from it.
TEST_F(FileTest, TextModePositionsCountTheHeldBackByte) {
  // One step made while a byte is held back. Each row starts from the file "a\rbc" with 'a' and
  // the carriage return already read, so the held byte is 'b' at position 2.
  struct Row {
    const char* what;
    void (*step)(uint32_t h);
    const char* rest;  // what reading delivers after the step
    const char* file;  // the file afterwards
  };
  const Row rows[] = {
      {"nothing", [](uint32_t) {}, "bc", "a\rbc"},
      {"seek to tell", [](uint32_t h) { EXPECT_EQ(n7qFileSeek(h, n7qFileTell(h), 0), 0); }, "bc", "a\rbc"},
      {"seek by 0", [](uint32_t h) { EXPECT_EQ(n7qFileSeek(h, 0, 1), 0); }, "bc", "a\rbc"},
      {"seek back 1", [](uint32_t h) { EXPECT_EQ(n7qFileSeek(h, -1, 1), 0); }, "\rbc", "a\rbc"},
      {"size", [](uint32_t h) { EXPECT_EQ(n7qFileGetSize(h), 4); }, "bc", "a\rbc"},
      {"write", [](uint32_t h) { EXPECT_EQ(n7qFileWrite("X", 1, 1, h), 1); }, "c", "a\rXc"},
      {"put", [](uint32_t h) { EXPECT_EQ(n7qFilePutChar('Y', h), 'Y'); }, "c", "a\rYc"},
      {"line", [](uint32_t h) {
         char line[8];
         EXPECT_STREQ(n7qFileReadString(line, sizeof line, h), "bc");
       }, "", "a\rbc"},
  };
  for (const Row& r : rows) {
    // Written afresh for each row, because the write and put rows change the file.
    WriteHostFile(ram_ + "/held.txt", std::string("a\rbc"));
    uint32_t h = n7qFileOpen("held.txt", "r+");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(n7qFileGetChar(h), 'a') << r.what;
    EXPECT_EQ(n7qFileGetChar(h), 13) << r.what;
    // The reader had to fetch 'b' to learn that no line feed follows, so the driver has gone
    // further than this. The position reported is still that of 'b': 2, not 3.
    EXPECT_EQ(n7qFileTell(h), 2) << r.what;
    // For example, seeking back by 1 leads from 2 to 1 and delivers the carriage return again,
    // while writing "X" replaces 'b' and leaves only 'c' to read.
    r.step(h);
    std::string rest;
    for (int c; (c = n7qFileGetChar(h)) >= 0;) rest.push_back(static_cast<char>(c));
    EXPECT_EQ(rest, r.rest) << r.what;
    EXPECT_EQ(TakeError(), (Err{kFileErrEndOfFile, 0})) << r.what;
    // Whatever the step did, reading to the end must leave the position at 4: the held byte may be
    // neither lost nor counted twice.
    EXPECT_EQ(n7qFileTell(h), 4) << r.what;
    EXPECT_EQ(n7qFileClose(h), 0) << r.what;
    EXPECT_EQ(ReadHostFile(ram_ + "/held.txt"), r.file) << r.what;
    EXPECT_EQ(TakeError(), (Err{0, 0})) << r.what;
  }
}

TEST_F(FileTest, OpenModes) {
  struct Row {
    const char* mode;
    int ok;
    uint32_t bits;
    int binary;
    int builtin;
  };
  // The rows show bit 0x08 in each mode that can read and 0x10 in each that can write. A plus
  // therefore turns "r" from 0x09 into 0x19 and "w" from 0x14 into 0x1c, wherever it stands in the
  // text. A capital "W" is taken as a mode but "R" is not; an unknown letter such as the "x" in
  // "rx" refuses the whole mode.
  const Row rows[] = {
      {"rb", 1, 0x09, 1, 0},  {"r+b", 1, 0x19, 1, 0}, {"wU", 1, 0x14, 0, 1},
      {"a+t", 1, 0x3a, 0, 0}, {"rCb", 1, 0x09, 1, 0}, {"rb+", 1, 0x19, 1, 0},
      {"W", 1, 0x14, 0, 0},   {"a", 1, 0x32, 0, 0},   {"w+bU", 1, 0x1c, 1, 1},
      {"rx", 0, 0, 0, 0},     {"", 0, 0, 0, 0},       {"x", 0, 0, 0, 0},
      {"rbb", 1, 0x09, 1, 0},    {"R", 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    uint32_t bits = 0;
    // Starting at -1 shows that the parser sets both values on success, including when the answer
    // is 0.
    int binary = -1, builtin = -1;
    int rc = OpenModeParse(r.mode, &bits, &binary, &builtin);
    EXPECT_EQ(rc == 0, r.ok == 1) << r.mode;
    if (!r.ok) {
      EXPECT_EQ(TakeError(), (Err{kFileErrBadMode, 2})) << r.mode;
      continue;
    }
    EXPECT_EQ(bits, r.bits) << r.mode;
    EXPECT_EQ(binary, r.binary) << r.mode;
    EXPECT_EQ(builtin, r.builtin) << r.mode;
  }
}

TEST_F(FileTest, LetterCaseIsResolvedOnTheWay) {
  uint32_t h = n7qFileOpen("data/level1.dat", "rb");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ReadAll(h), "level one");
  n7qFileClose(h);
  EXPECT_EQ(n7qFileCheckExists("DATA/LEVEL1.dat"), 1);
  char host[kFileHostPathSize];
  // The mapped path carries the spelling found on disk, for the folder as well as for the file,
  // and not the one that was asked for.
  ASSERT_EQ(FileMapToHostPath(host, "rom://data/level1.dat", kDriveRom, sizeof host, 1), 0);
  EXPECT_EQ(std::string(host), rom_ + "/Data/Level1.DAT");
}

// Two entries that differ only in case are two files: each exact name reaches its own, whatever
// the folder's order, for reading and for writing.
TEST_F(FileTest, AnExactNameComesBeforeOtherCases) {
  WriteHostFile(ram_ + "/twin.txt", "lower");
  WriteHostFile(ram_ + "/Twin.txt", "capital");
  WriteHostFile(ram_ + "/save.dat", "old lower");
  WriteHostFile(ram_ + "/SAVE.dat", "old capital");
  for (const char* name : {"twin.txt", "Twin.txt"}) {
    uint32_t h = n7qFileOpen(name, "rb");
    ASSERT_NE(h, 0u) << name;
    // The content tells which of the two files was opened; a search that took the first match
    // ignoring case could give the same file for both names.
    EXPECT_EQ(ReadAll(h), name[0] == 't' ? "lower" : "capital") << name;
    n7qFileClose(h);
  }
  for (const char* name : {"save.dat", "SAVE.dat"}) {
    uint32_t h = n7qFileOpen(name, "wb");
    ASSERT_NE(h, 0u) << name;
    // Each file receives its own name, eight characters long, so a write that landed in the wrong
    // twin shows up below.
    ASSERT_EQ(n7qFileWrite(name, 1, 8, h), 8);
    EXPECT_EQ(n7qFileClose(h), 0);
  }
  EXPECT_EQ(ReadHostFile(ram_ + "/save.dat"), "save.dat");
  EXPECT_EQ(ReadHostFile(ram_ + "/SAVE.dat"), "SAVE.dat");
  // A spelling that matches neither exactly still finds one of them.
  EXPECT_EQ(n7qFileCheckExists("TWIN.TXT"), 1);
  EXPECT_EQ(TakeError(), (Err{0, 0}));
}

TEST_F(FileTest, CopyOnWriteFromRom) {
  uint32_t h = n7qFileOpen("only_rom.bin", "r+b");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ReadHostFile(ram_ + "/only_rom.bin"), "0123456789");
  EXPECT_EQ(n7qFileWrite("AB", 1, 2, h), 2);
  n7qFileClose(h);
  EXPECT_EQ(ReadHostFile(ram_ + "/only_rom.bin"), "AB23456789");
  EXPECT_EQ(ReadHostFile(rom_ + "/only_rom.bin"), "0123456789");
  h = n7qFileOpen("only_rom.bin", "rb");
  EXPECT_EQ(ReadAll(h), "AB23456789");
  n7qFileClose(h);
  // A new file in a folder that exists only on rom:// gets the folder on ram://.
  h = n7qFileOpen("data/new.txt", "w");
  ASSERT_NE(h, 0u);
  n7qFileClose(h);
  EXPECT_TRUE(HostExists(ram_ + "/data/new.txt"));
  // The prefix-less path prefers ram://.
  h = n7qFileOpen("Shared.txt", "rb");
  EXPECT_EQ(ReadAll(h), "from ram");
  n7qFileClose(h);
  char drive[16];
  EXPECT_STREQ(n7qFileGetPathString("only_rom.bin", 7, drive, sizeof drive), "ram://");
  EXPECT_STREQ(n7qFileGetPathString("Data/Level1.DAT", 7, drive, sizeof drive), "rom://");
  EXPECT_EQ(n7qFileGetInt(1), 1);
  EXPECT_EQ(TakeError(), (Err{0, 0}));
}

// Asking whether a file can be written changes nothing: a file only on rom:// can be (an open
// for writing copies it), and stays only on rom://.
TEST_F(FileTest, WritableQueryCopiesNothing) {
  struct Row {
    const char* path;
    int64_t writable;
    Err error;
  };
  const Row rows[] = {
      {"only_rom.bin", 1, {0, 0}},     {"data/level1.dat", 1, {0, 0}},
      {"rom://only_rom.bin", 0, {0, 0}}, {"ten.bin", 1, {0, 0}},
      {"ram://ten.bin", 1, {0, 0}},     {"missing.bin", -1, {kFileErrNotFound, 1}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(n7qFileGetPathInt(r.path, 3), r.writable) << r.path;
    EXPECT_EQ(TakeError(), r.error) << r.path;
  }
  EXPECT_FALSE(HostExists(ram_ + "/only_rom.bin"));
  // Both spellings are checked, as the folder could have been made under the name on disk or the
  // one in the path.
  EXPECT_FALSE(HostExists(ram_ + "/Data"));
  EXPECT_FALSE(HostExists(ram_ + "/data"));
  char drive[16];
  EXPECT_STREQ(n7qFileGetPathString("only_rom.bin", 7, drive, sizeof drive), "rom://");
  // Without a ram:// nothing could take the write.
  FileDriveSetRoot(kDriveRam, nullptr);
  EXPECT_EQ(n7qFileGetPathInt("only_rom.bin", 3), 0);
  EXPECT_EQ(TakeError(), (Err{0, 0}));
}

// A read-only drive whose reads fail half way: the copy into ram:// must not stay behind.
int64_t fake_reads;
// Any handle that is not null will do, as the other fake functions ignore it.
N7Q_APPCALL void* FakeOpen(const char*, const char*, uint32_t) { return reinterpret_cast<void*>(1); }
// The first call fills the whole request and succeeds; each later call fails. This makes the copy
// break off after some bytes have already been delivered.
N7Q_APPCALL int32_t FakeRead(void* buf, int32_t n, void*) {
  if (fake_reads++ > 0) return -1;
  for (int32_t i = 0; i < n; ++i) static_cast<char*>(buf)[i] = 'z';
  return n;
}
N7Q_APPCALL int32_t FakeClose(void*) { return 0; }
N7Q_APPCALL int32_t FakeIsFile(const char* p) { return std::string(p) == "big.bin"; }
N7Q_APPCALL int32_t FakeIsDir(const char* p) { return std::string(p) == "/"; }
N7Q_APPCALL int64_t FakeSize(const char*) { return 1000; }

TEST_F(FileTest, FailedCopyLeavesNoPartialFile) {
  FileDriver fake = {};
  fake.open = FakeOpen;
  fake.read = FakeRead;
  fake.close = FakeClose;
  fake.isFile = FakeIsFile;
  fake.isDir = FakeIsDir;
  fake.size = FakeSize;
  fake_reads = 0;
  ASSERT_EQ(FileDriverRegister(&fake, 0, kDriveRom), 0);
  EXPECT_EQ(n7qFileOpen("big.bin", "r+b"), 0u);
  // A failed copy looks to the application as if the file were not there.
  EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1}));
  EXPECT_FALSE(HostExists(ram_ + "/big.bin"));
  // One read that delivered and one that failed: the copy stops at the first failure and does not
  // try again.
  EXPECT_EQ(fake_reads, 2);
}

TEST_F(FileTest, HostilePathsStayInsideTheirRoot) {
  mkdir((base_ + "/outside").c_str(), 0755);
  WriteHostFile(base_ + "/outside/target", "outside");
  symlink((base_ + "/outside").c_str(), (ram_ + "/linkdir").c_str());
  symlink((base_ + "/secret").c_str(), (ram_ + "/linkfile").c_str());
  // Points to a file that does not exist. Creating through this link would make it outside the
  // root, which the check on "created" below would notice.
  symlink((base_ + "/outside/created").c_str(), (ram_ + "/dangling").c_str());
  symlink((ram_ + "/ten.bin").c_str(), (ram_ + "/inside_link").c_str());
  // Covers parent parts at various depths, backslashes as separators, prefixes in capitals, a
  // trailing space, and links to a file, to a folder and to nothing. The last path tries to get
  // from one drive's root into the other's.
  const char* const hostile[] = {
      "..",
      "../secret",
      "x/../../secret",
      "a/b/../../../secret",
      "ram://..",
      "ram://../secret",
      "ram:///../secret",
      "RAM://x/../../secret",
      "..\\secret",
      "ram://sub\\..\\..\\secret",
      "./../secret",
      "ram://.. ",
      "linkfile",
      "linkdir/target",
      "linkdir",
      "ram://linkdir",
      "ram://linkdir/target",
      "dangling",
      "rom://../ram/ten.bin",
  };
  for (const char* p : hostile) {
    // All four modes are tried because reading, updating, creating and appending treat a missing
    // file differently, and each could follow a link in its own way.
    for (const char* mode : {"rb", "r+b", "wb", "ab"}) {
      uint32_t h = n7qFileOpen(p, mode);
      EXPECT_EQ(h, 0u) << p << " " << mode;
      if (h) n7qFileClose(h);
    }
    EXPECT_EQ(n7qFileCheckExists(p), 0) << p;
    EXPECT_EQ(n7qFileDelete(p), 1) << p;
    EXPECT_EQ(n7qFileTruncate(p, 0), 1) << p;
    EXPECT_EQ(n7qFileListDirectory(p), nullptr) << p;
    char host[kFileHostPathSize];
    for (int drive : {kDriveRom, kDriveRam}) {
      // The mapping may succeed for some of these paths. When it does, the result must begin with
      // the root and a slash: the slash counts, as a neighbour such as "/ramdisk" also begins with
      // "/ram".
      if (FileMapToHostPath(host, p, drive, sizeof host, 1) == 0) {
        std::string root = drive == kDriveRom ? rom_ : ram_;
        EXPECT_EQ(std::string(host).compare(0, root.size() + 1, root + "/"), 0) << p << " -> " << host;
        EXPECT_EQ(std::string(host).find("/.."), std::string::npos) << p << " -> " << host;
      }
    }
  }
  // What an application reads from the File module's error when a link leads out: nothing is
  // there to read (4); a write finds no file it may make (6).
  struct Refusal {
    // The code depends on the mode as well: opening the link itself for writing fails in the
    // driver, while a write below a linked folder already finds no file.
    const char* path;
    const char* mode;
    int32_t code;
  } refusals[] = {{"linkfile", "rb", kFileErrNotFound},       {"linkfile", "wb", kFileErrDriverFailed},
                  {"linkdir/target", "rb", kFileErrNotFound}, {"linkdir/target", "wb", kFileErrNotFound},
                  {"dangling", "rb", kFileErrNotFound},       {"dangling", "wb", kFileErrDriverFailed}};
  for (const Refusal& r : refusals) {
    TakeError();
    EXPECT_EQ(n7qFileOpen(r.path, r.mode), 0u) << r.path << " " << r.mode;
    EXPECT_EQ(n7qFileGetError(), r.code) << r.path << " " << r.mode;
  }
  TakeError();
  EXPECT_EQ(ReadHostFile(base_ + "/secret"), "outside");
  EXPECT_EQ(ReadHostFile(base_ + "/outside/target"), "outside");
  EXPECT_FALSE(HostExists(base_ + "/outside/created"));
  // A link that stays inside the folder is followed.
  uint32_t h = n7qFileOpen("inside_link", "rb");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ReadAll(h), "0123456789");
  n7qFileClose(h);
  // raw:// is a host path by design.
  h = n7qFileOpen((std::string("raw://") + base_ + "/secret").c_str(), "rb");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ReadAll(h), "outside");
  n7qFileClose(h);
}

TEST_F(FileTest, PathLimits) {
  std::string p127(127, 'a');
  EXPECT_EQ(FilePathCheck(nullptr, p127.c_str()), 0);
  std::string p128(128, 'a');
  EXPECT_EQ(FilePathCheck(nullptr, p128.c_str()), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrBadPath, 1}));
  std::string raw = "raw://" + std::string(3994, 'b');
  EXPECT_EQ(FilePathCheck(nullptr, raw.c_str()), 0);
  std::string host(4096, 'c');
  EXPECT_EQ(FileOpenEx(host.c_str(), "rb", 1), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrBadPath, 1}));
  char out[kFileHostPathSize];
  // Empty parts, "." parts and slashes at either end are dropped. The cleaned path is written to
  // the first argument, which may be null when only the check is wanted.
  EXPECT_EQ(FilePathCheck(out, "//a/./b//c/"), 0);
  EXPECT_STREQ(out, "a/b/c");
  EXPECT_EQ(FileMapToHostPath(out, "../x", kDriveRam, sizeof out, 1), 1);
  // A refused path still fills the output, so that a caller who ignores the result does not go on
  // with old text. The space and the angle brackets make it recognisable.
  EXPECT_STREQ(out, " <invalid path>");
  EXPECT_EQ(TakeError(), (Err{kFileErrBadPath, 1}));
  EXPECT_EQ(FileMapToHostPath(out, "tmp://x", kDriveTmp, sizeof out, 1), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNoHostFolder, 1}));
  EXPECT_EQ(FileSetAppFolder("../up"), 1);
  EXPECT_EQ(FileSetAppFolder("a/../../up"), 1);
  EXPECT_EQ(FileSetAppFolder("ram://games/one/"), 0);
  EXPECT_EQ(FileMapToHostPath(out, "x.bin", kDriveRam, sizeof out, 1), 0);
  EXPECT_EQ(std::string(out), ram_ + "/games/one/x.bin");
  EXPECT_EQ(FileSetAppFolder(""), 0);
  EXPECT_EQ(FileDriveIndex("tmp://x"), -1);
  EXPECT_EQ(FileDriveIndex("RaM://x"), kDriveRam);
  EXPECT_EQ(FileDriveIndex("raw://x"), kDriveRaw);
}

TEST_F(FileTest, ListingsAreSortedAndMerged) {
  mkdir((rom_ + "/both").c_str(), 0755);
  mkdir((ram_ + "/both").c_str(), 0755);
  WriteHostFile(rom_ + "/both/b", "");
  WriteHostFile(rom_ + "/both/a", "");
  WriteHostFile(ram_ + "/both/c", "");
  WriteHostFile(ram_ + "/both/a", "");
  WriteHostFile(ram_ + "/both/B", "");
  FileList* list = n7qFileListDirectory("both");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  char name[kFileNameSize];
  while (n7qFileListNext(list, name, sizeof name) == 0) names.push_back(name);
  EXPECT_EQ(TakeError(), (Err{kFileErrEndOfList, 0}));
  // "a" exists on both drives and is listed once, while "B" and "b" differ in case and are both
  // kept. Capitals come first because the names are compared byte by byte.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "c"}));
  EXPECT_EQ(n7qFileListClose(list), 0);
  // Closing frees the list, and a second close must be recognised and refused.
  EXPECT_EQ(n7qFileListClose(list), 1);
  EXPECT_EQ(TakeError(), (Err{1, 2}));

  list = n7qFileListDirectory(nullptr);
  ASSERT_NE(list, nullptr);
  names.clear();
  while (n7qFileListNext(list, name, sizeof name) == 0) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ram://", "rom://"}));
  n7qFileListClose(list);

  list = n7qFileListDirectory("ram://");
  // A buffer of four bytes holds three characters and the terminator, so longer names are cut:
  // "Shared.txt" arrives as "Sha". Cutting a name is not treated as an error.
  names.clear();
  while (n7qFileListNext(list, name, 4) == 0) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Sha", "bot", "ten"}));
  n7qFileListClose(list);

  FileList* lists[5];
  for (int i = 0; i < 4; ++i) ASSERT_NE(lists[i] = n7qFileListDirectory("both"), nullptr);
  // At most four lists can be open at a time; the fifth is refused and the four open ones are not
  // disturbed.
  EXPECT_EQ(lists[4] = n7qFileListDirectory("both"), nullptr);
  EXPECT_EQ(TakeError(), (Err{kFileErrNoFreeSlot, 2}));
  for (int i = 0; i < 4; ++i) n7qFileListClose(lists[i]);
}

// A folder of thousands of names made in scrambled order, half of them on both drives, with
// names that are prefixes of others and bytes above 0x7F: the listing holds each name once,
// in the loader's order of names (StrCompare: bytes as signed chars, the terminator as 0).
TEST_F(FileTest, LargeListingIsSortedWithoutDuplicates) {
  mkdir((rom_ + "/many").c_str(), 0755);
  mkdir((ram_ + "/many").c_str(), 0755);
  std::vector<std::string> expected;
  uint32_t x = 12345;
  for (int i = 0; i < 3000; ++i) {
    // A fixed start value and unsigned arithmetic, which wraps around, give the same scrambled
    // names on each run.
    x = x * 1103515245u + 12345u;
    std::string name = std::to_string(x % 100000);
    if (i % 7 == 0) name += "\xC3\xA9";
    // Names cut to two characters collide often and are prefixes of longer ones, which tests both
    // the removal of duplicates and the order of "12" against "123".
    if (i % 5 == 0) name = name.substr(0, 2);
    WriteHostFile((i % 2 ? rom_ : ram_) + "/many/" + name, "");
    if (i % 3 == 0) WriteHostFile((i % 2 ? ram_ : rom_) + "/many/" + name, "");
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    const char* p = a.c_str();
    const char* q = b.c_str();
    while (*p && *p == *q) ++p, ++q;
    // The cast to signed char matters: 0xC3 becomes -61 and sorts before the terminator's 0, so a
    // number followed by these bytes comes before the bare number.
    return static_cast<signed char>(*p) < static_cast<signed char>(*q);
  });
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  // Guards the test itself: with too many collisions the folder would be too small to prove
  // anything.
  ASSERT_GT(expected.size(), 2000u);
  FileList* list = n7qFileListDirectory("many");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  char name[kFileNameSize];
  while (n7qFileListNext(list, name, sizeof name) == 0) names.push_back(name);
  EXPECT_EQ(names.size(), expected.size());
  auto differ = std::mismatch(names.begin(), names.end(), expected.begin(), expected.end());
  EXPECT_TRUE(differ.first == names.end()) << "first difference at " << (differ.first - names.begin()) << ": "
                                           << *differ.first << " / " << *differ.second;
  n7qFileListClose(list);
}

// Reads and writes that share the 512-byte buffer.
TEST_F(FileTest, SharedBufferKeepsWritesAndPositions) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>('a' + i % 26));
  WriteHostFile(ram_ + "/big.bin", content);
  uint32_t h = n7qFileOpen("big.bin", "r+b");
  char buf[100];
  ASSERT_EQ(n7qFileRead(buf, 1, 100, h), 100);
  // The read fetched more than the 100 bytes asked for, so the driver stands further on. The write
  // must still land at 100, where the handle's position is, and end at 110.
  ASSERT_EQ(n7qFileWrite("0123456789", 1, 10, h), 10);
  EXPECT_EQ(n7qFileTell(h), 110);
  EXPECT_EQ(n7qFileFlush(h), 0);
  std::string expect = content;
  expect.replace(100, 10, "0123456789");
  EXPECT_EQ(ReadHostFile(ram_ + "/big.bin"), expect);
  // A read straight after a write must not lose the written bytes, even past the buffer.
  ASSERT_EQ(n7qFileWrite("XY", 1, 2, h), 2);
  char more[600];
  // More than the buffer can hold, right after a write at 110. The two waiting bytes must go out
  // first; reading then runs from 112 to 712.
  ASSERT_EQ(n7qFileRead(more, 1, 600, h), 600);
  EXPECT_EQ(std::string(more, 600), content.substr(112, 600));
  EXPECT_EQ(n7qFileTell(h), 712);
  // Another handle takes the buffer over in between.
  uint32_t other = n7qFileOpen("ten.bin", "rb");
  ASSERT_EQ(n7qFileWrite("QQ", 1, 2, h), 2);
  char c;
  // This read needs the shared buffer, which still holds "QQ" for the first handle. Those bytes
  // have to be written at 712 before the buffer changes hands.
  ASSERT_EQ(n7qFileRead(&c, 1, 1, other), 1);
  n7qFileClose(other);
  n7qFileClose(h);
  expect.replace(110, 2, "XY");
  expect.replace(712, 2, "QQ");
  EXPECT_EQ(ReadHostFile(ram_ + "/big.bin"), expect);
}

TEST_F(FileTest, AppendingThroughTheBufferWritesEachByteOnce) {
  uint32_t h = n7qFileOpen("ten.bin", "a+b");
  ASSERT_NE(h, 0u);
  char buf[4];
  ASSERT_EQ(n7qFileRead(buf, 1, 4, h), 4);
  ASSERT_EQ(n7qFileWrite("AB", 1, 2, h), 2);
  // Two bytes still come back although the write before went to the end of the file: appending
  // does not leave the read position there, or this read would find nothing.
  ASSERT_EQ(n7qFileRead(buf, 1, 2, h), 2);
  ASSERT_EQ(n7qFileWrite("CD", 1, 2, h), 2);
  n7qFileClose(h);
  // The bytes read ahead share the buffer with those to be appended. If they were written out as
  // well, digits would show up a second time after the original ten.
  EXPECT_EQ(ReadHostFile(ram_ + "/ten.bin"), "0123456789ABCD");
  h = n7qFileOpen("log.txt", "ab");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(n7qFilePutChar('p', h), 'p');
  n7qFileClose(h);
  h = n7qFileOpen("log.txt", "ab");
  ASSERT_EQ(n7qFileWrite("yz", 1, 2, h), 2);
  n7qFileClose(h);
  EXPECT_EQ(ReadHostFile(ram_ + "/log.txt"), "pppyz");
}

// Bytes that wait in the shared buffer and then cannot be written are reported by the handle's
// flush or close, whoever handed the buffer back.
TEST_F(FileTest, FailedWriteBackIsReportedByFlushAndClose) {
  // A way to disturb the buffer between the write and the report. The file is /dev/full, a Linux
  // device that can be opened but fails each write as if the disk were full.
  struct Row {
    const char* what;
    void (*between)(uint32_t h);  // after the buffered write, before flush and close
    int32_t flush;                // -1: no flush, straight to close
    int32_t close;
  };
  const Row rows[] = {
      {"flush", [](uint32_t) {}, 1, 0},
      {"close", [](uint32_t) {}, -1, 1},
      {"tell, then flush", [](uint32_t h) { n7qFileTell(h); }, 1, 0},
      {"path query, then close", [](uint32_t) { n7qFileGetPathInt("ten.bin", 0); }, -1, 1},
      {"another handle reads, then flush", [](uint32_t) {
         uint32_t other = n7qFileOpen("ten.bin", "rb");
         char c;
         n7qFileRead(&c, 1, 1, other);
         n7qFileClose(other);
       }, 1, 0},
  };
  for (const Row& r : rows) {
    uint32_t h = n7qFileOpen("raw:///dev/full", "wb");
    ASSERT_NE(h, 0u) << r.what;
    // The bytes fit the buffer: the write itself succeeds.
    EXPECT_EQ(n7qFileWrite("0123456789", 1, 10, h), 10) << r.what;
    EXPECT_EQ(TakeError(), (Err{0, 0})) << r.what;
    r.between(h);
    // Drops whatever the step in between recorded, so that the next check sees only the error of
    // the flush or the close.
    TakeError();
    if (r.flush >= 0) {
      EXPECT_EQ(n7qFileFlush(h), r.flush) << r.what;
      EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2})) << r.what;
      // Reported once: nothing more was lost since.
      EXPECT_EQ(n7qFileFlush(h), 0) << r.what;
    }
    // After a flush that has reported the loss nothing is waiting any more, so the close succeeds.
    // Without a flush the close is the last chance to report it and returns 1.
    EXPECT_EQ(n7qFileClose(h), r.close) << r.what;
    EXPECT_EQ(TakeError(), (r.close ? Err{kFileErrWriteFailed, 2} : Err{0, 0})) << r.what;
    EXPECT_EQ(FileRecordOf(h), nullptr) << r.what << ": a failed close still closes";
  }
  // A write the driver refuses at once is reported by the write.
  uint32_t h = n7qFileOpen("raw:///dev/full", "wb");
  std::string big(600, 'x');
  // 600 bytes do not fit the 512-byte buffer and go straight to the driver, so the write itself
  // fails. Nothing is left waiting, and the close returns 0.
  EXPECT_EQ(n7qFileWrite(big.data(), 1, 600, h), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2}));
  EXPECT_EQ(n7qFileClose(h), 0);
}

// Once bytes of a handle are lost, its later writes fail rather than vanish: each write says
// what it kept, until the application seeks or flushes.
TEST_F(FileTest, WritesFailOnceTheirBytesAreLost) {
  const std::string item(100, 'w');
  // What the host's own write leaves behind when it fails differs between hosts.
  const Err kAnyError = {-1, -1};
  // A marker that no real error equals: steps that carry it skip the error check.
  struct Step {
    const char* what;
    int32_t (*call)(uint32_t full, uint32_t other, const std::string& item);
    int32_t result;
    Err error;
  };
  // The steps share two open handles and build on each other, so their order is part of the test.
  // Each one finds the handle in the state left by the step before: blocked after a loss, open
  // again after a seek or a flush.
  const Step steps[] = {
      {"a write that fits the buffer",
       [](uint32_t f, uint32_t, const std::string& i) { return n7qFileWrite(i.data(), 100, 1, f); }, 1, {0, 0}},
      {"the write whose bytes push the buffer back onto a full disk",
       [](uint32_t f, uint32_t, const std::string& i) {
         int32_t r = 1;
         // The first step left 100 bytes in the buffer. Four more items make 500, and the fifth
         // would make 600, over the 512 available: the buffer has to be written out and the loss
         // appears within this loop.
         for (int k = 0; k < 5 && r == 1; ++k) r = n7qFileWrite(i.data(), 100, 1, f);
         return r;
       }, 0, {kFileErrWriteFailed, 2}},
      {"a later small write",
       [](uint32_t f, uint32_t, const std::string& i) { return n7qFileWrite(i.data(), 1, 100, f); }, 0,
       {kFileErrWriteFailed, 2}},
      {"a later large write",
       [](uint32_t f, uint32_t, const std::string&) {
         std::string big(600, 'b');
         return n7qFileWrite(big.data(), 1, 600, f);
       }, 0, {kFileErrWriteFailed, 2}},
      {"a later character", [](uint32_t f, uint32_t, const std::string&) { return n7qFilePutChar('c', f); }, -1,
       {kFileErrWriteFailed, 1}},
      {"a size query does not lift it",
       [](uint32_t f, uint32_t, const std::string& i) {
         n7qFileGetSize(f);
         return n7qFileWrite(i.data(), 100, 1, f);
       }, 0, {kFileErrWriteFailed, 2}},
      {"a write after a seek is kept",
       [](uint32_t f, uint32_t, const std::string& i) {
         // The seek must succeed even though bytes were lost. The -2 keeps a failed seek apart
         // from a failed write, which returns 0.
         if (n7qFileSeek(f, 0, 0) != 0) return -2;
         return n7qFileWrite(i.data(), 100, 1, f);
       }, 1, {0, 0}},
      {"another handle's write hands the bytes back and loses them: its own is kept",
       [](uint32_t, uint32_t o, const std::string& i) { return n7qFileWrite(i.data(), 100, 1, o); }, 1, kAnyError},
      {"so the next write on the full disk fails at once",
       [](uint32_t f, uint32_t, const std::string& i) { return n7qFileWrite(i.data(), 100, 1, f); }, 0,
       {kFileErrWriteFailed, 2}},
      {"the flush reports the loss",
       [](uint32_t f, uint32_t, const std::string&) { return n7qFileFlush(f); }, 1, {kFileErrWriteFailed, 2}},
      {"a write after the flush is kept",
       [](uint32_t f, uint32_t, const std::string& i) { return n7qFileWrite(i.data(), 100, 1, f); }, 1, {0, 0}},
  };
  uint32_t full = n7qFileOpen("raw:///dev/full", "wb");
  uint32_t other = n7qFileOpen("ram://other.bin", "wb");
  ASSERT_NE(full, 0u);
  ASSERT_NE(other, 0u);
  TakeError();
  for (const Step& s : steps) {
    EXPECT_EQ(s.call(full, other, item), s.result) << s.what;
    Err error = TakeError();
    if (!(s.error == kAnyError)) {
      EXPECT_EQ(error, s.error) << s.what;
    }
  }
  // The write after the flush was accepted into the buffer only, so its bytes meet the full disk
  // at the close.
  EXPECT_EQ(n7qFileClose(full), 1) << "the last write's bytes are lost at the close";
  EXPECT_EQ(n7qFileClose(other), 0);
  // Exactly one item: losing the first handle's bytes must neither drop nor repeat those of the
  // handle that took over the buffer.
  EXPECT_EQ(ReadHostFile(ram_ + "/other.bin"), item) << "the other handle's bytes are all there";
}

// A write that goes straight to the driver (over 512 bytes) and fails blocks the writes after
// it, buffered or not, until a seek or a flush.
TEST_F(FileTest, AFailedDirectWriteFailsTheWritesAfterIt) {
  const std::string big(600, 'b');
  struct Row {
    const char* what;
    // The call that ends the block. Both rows leave the same state behind, so the checks after
    // them are shared.
    int32_t (*lift)(uint32_t h);  // 0 when it lifted the block
  };
  const Row rows[] = {
      {"seek", [](uint32_t h) { return n7qFileSeek(h, 0, 0); }},
      {"flush", [](uint32_t h) { return n7qFileFlush(h); }},
  };
  for (const Row& r : rows) {
    uint32_t h = n7qFileOpen("raw:///dev/full", "wb");
    ASSERT_NE(h, 0u) << r.what;
    EXPECT_EQ(n7qFileWrite(big.data(), 1, 600, h), 0) << r.what;
    EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2})) << r.what;
    // Ten bytes would fit the buffer and could be accepted. They are refused because bytes before
    // them are missing, and accepting them would hide a gap in the file.
    EXPECT_EQ(n7qFileWrite("0123456789", 1, 10, h), 0) << r.what << ": a small write after it";
    EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2})) << r.what;
    EXPECT_EQ(n7qFilePutChar('c', h), -1) << r.what;
    EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 1})) << r.what;
    EXPECT_EQ(r.lift(h), 0) << r.what;
    TakeError();
    EXPECT_EQ(n7qFileWrite("0123456789", 1, 10, h), 10) << r.what << ": a small write after the " << r.what;
    EXPECT_EQ(TakeError(), (Err{0, 0})) << r.what;
    EXPECT_EQ(n7qFileClose(h), 1) << r.what << ": the buffered bytes then find no room either";
    TakeError();
  }
}

int32_t ram_seeks;
int32_t(N7Q_APPCALL* ram_seek)(void*, int32_t, int32_t);
// Counts the call and passes it on to the driver's own function, so the files behave as before.
N7Q_APPCALL int32_t CountedSeek(void* handle, int32_t offset, int32_t whence) {
  ++ram_seeks;
  return ram_seek(handle, offset, whence);
}

// Handing the buffer back moves the driver only where it does not already stand where the
// written bytes go, or where the handle goes on.
TEST_F(FileTest, TheBufferMovesTheDriverOnlyWhereNeeded) {
  FileDriverSlot* ram = FileSlot(kDriveRam);
  // The real function is saved before the slot is changed, because CountedSeek calls it; the last
  // line of the test puts it back.
  ram_seek = ram->ops.seek;
  ram->ops.seek = CountedSeek;
  struct Row {
    const char* what;
    const char* mode;
    void (*calls)(uint32_t h);
    int32_t seeks;
  };
  // In the first row 200 writes of 7 bytes make 1400, more than two buffers of 512, and still no
  // seek is needed since the driver already stands where the next bytes go. In the other rows the
  // driver has read past position 100 and has to go back exactly once.
  const Row rows[] = {
      {"small writes in a row, over three buffers", "wb",
       [](uint32_t h) {
         for (int i = 0; i < 200; ++i) n7qFileWrite("1234567", 1, 7, h);
       }, 0},
      {"a write after a read: back over the read-ahead, once", "r+b",
       [](uint32_t h) {
         char buf[100];
         n7qFileRead(buf, 1, 100, h);
         n7qFileWrite("0123456789", 1, 10, h);
       }, 1},
      {"a read: back over the read-ahead, once", "rb",
       [](uint32_t h) {
         char buf[100];
         n7qFileRead(buf, 1, 100, h);
       }, 1},
  };
  std::string content(1400, 'x');
  for (const Row& r : rows) {
    WriteHostFile(ram_ + "/row.bin", content);
    uint32_t h = n7qFileOpen("ram://row.bin", r.mode);
    ASSERT_NE(h, 0u) << r.what;
    // Reset after the open, so that only the row's calls and the close count. The close belongs to
    // the count because it hands the buffer back.
    ram_seeks = 0;
    r.calls(h);
    EXPECT_EQ(n7qFileClose(h), 0) << r.what;
    EXPECT_EQ(ram_seeks, r.seeks) << r.what;
  }
  ram->ops.seek = ram_seek;
}

// Positions, sizes and contents after random mixes of reads, writes, seeks, flushes and
// another handle taking the buffer over, against a plain string and position.
TEST_F(FileTest, PositionsFollowAPlainModel) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    // The generator is seeded with a fixed number, so a failure can be repeated from the seed and
    // the list of operations in its message.
    std::mt19937 rng(seed);
    std::string model;
    for (int i = 0; i < 1500; ++i) model.push_back(static_cast<char>('A' + rng() % 26));
    WriteHostFile(ram_ + "/model.bin", model);
    uint32_t h = n7qFileOpen("ram://model.bin", "r+b");
    uint32_t other = n7qFileOpen("ram://ten.bin", "rb");
    ASSERT_NE(h, 0u);
    ASSERT_NE(other, 0u);
    int64_t pos = 0;
    char buf[800];
    std::string trail;  // the operations so far, for the failure message
    for (int op = 0; op < 300; ++op) {
      // Lengths are mostly 1 to 40, and about one in four is drawn from 1 to 700. This gives both
      // many small steps inside the buffer and some that are larger than its 512 bytes.
      int32_t n = 1 + static_cast<int32_t>(rng() % (rng() % 4 == 0 ? 700 : 40));
      int64_t size = static_cast<int64_t>(model.size());
      switch (rng() % 8) {
        case 0:
        case 1: {
          int32_t got = n7qFileRead(buf, 1, n, h);
          // A seek may have left the position past the end, where the difference is negative; the
          // expected count is then 0.
          int64_t expect = std::max<int64_t>(0, std::min<int64_t>(n, size - pos));
          trail += " r" + std::to_string(n);
          ASSERT_EQ(got, expect) << "seed " << seed << ":" << trail;
          // The start is held to the size because substr throws when it lies beyond the end of the
          // string.
          ASSERT_EQ(std::string(buf, got), model.substr(static_cast<size_t>(std::min(pos, size)), got)) << "seed " << seed << ":" << trail;
          pos += got;
          break;
        }
        case 2:
        case 3: {
          std::string data;
          for (int32_t i = 0; i < n; ++i) data.push_back(static_cast<char>('a' + rng() % 26));
          trail += " w" + std::to_string(n);
          ASSERT_EQ(n7qFileWrite(data.data(), 1, n, h), n) << "seed " << seed << ":" << trail;
          // Writing past the end fills the gap with zero bytes. With a size of 1500 and a position
          // of 1600, the model first grows by 100 zeros and the data follows.
          if (pos > size) model.resize(static_cast<size_t>(pos), '\0');
          // Only bytes that exist are replaced, and the rest makes the string longer: ten bytes at
          // 1495 of 1500 replace five and bring the size to 1505.
          model.replace(static_cast<size_t>(pos), std::min<size_t>(n, model.size() - pos), data);
          pos += n;
          break;
        }
        case 4:
        case 5: {
          int32_t whence = static_cast<int32_t>(rng() % 3);
          // Can lie up to 199 bytes past the end, so that reads and writes from there are tested
          // too. The offset passed to the seek is worked out from the base and may be negative.
          int64_t target = static_cast<int64_t>(rng() % (model.size() + 200));
          int64_t base = whence == 0 ? 0 : whence == 1 ? pos : size;
          trail += " s" + std::to_string(target) + "/" + std::to_string(whence);
          ASSERT_EQ(n7qFileSeek(h, static_cast<int32_t>(target - base), whence), 0) << "seed " << seed << ":" << trail;
          pos = target;
          break;
        }
        case 6:
          trail += " z";
          ASSERT_EQ(n7qFileGetSize(h), size) << "seed " << seed << ":" << trail;
          break;
        default:
          if (rng() % 2) {
            trail += " f";
            ASSERT_EQ(n7qFileFlush(h), 0);
          } else {
            trail += " o";
            // Back to the start first, because ten.bin has only ten bytes and would run out after
            // ten such turns.
            n7qFileSeek(other, 0, 0);
            ASSERT_EQ(n7qFileRead(buf, 1, 1, other), 1);
          }
      }
      // Checked after each operation and not just at the end, so the failure message stops at the
      // step that went wrong.
      ASSERT_EQ(n7qFileTell(h), pos) << "seed " << seed << ":" << trail;
    }
    EXPECT_EQ(n7qFileClose(h), 0);
    n7qFileClose(other);
    EXPECT_EQ(ReadHostFile(ram_ + "/model.bin"), model) << "seed " << seed << ":" << trail;
    // Reads near the end have recorded errors that are expected here; they must not reach the next
    // round.
    TakeError();
  }
}

// raw:// holds every path: a rename there asks whether a file is at each end.
TEST_F(FileTest, RawRenamesAskWhetherAFileIsThere) {
  const std::string raw = "raw://" + ram_;
  EXPECT_EQ(n7qFileRename((raw + "/ten.bin").c_str(), (raw + "/moved.bin").c_str()), 0);
  EXPECT_EQ(TakeError(), (Err{0, 0}));
  EXPECT_EQ(ReadHostFile(ram_ + "/moved.bin"), "0123456789");
  // The target exists, so the rename is refused and neither file is touched.
  EXPECT_EQ(n7qFileRename((raw + "/moved.bin").c_str(), (raw + "/Shared.txt").c_str()), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrExists, 1}));
  EXPECT_EQ(n7qFileRename((raw + "/missing.bin").c_str(), (raw + "/new.bin").c_str()), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1}));
  // Both paths lead to the same host folder, but they name different drives, and a rename across
  // drives is refused.
  EXPECT_EQ(n7qFileRename("ram://moved.bin", (raw + "/new.bin").c_str()), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1}));
}

TEST_F(FileTest, HandleAndPoolLimits) {
  std::vector<uint32_t> handles;
  for (int i = 0; i < 32; ++i) {
    uint32_t h = n7qFileOpen("ten.bin", "rb");
    ASSERT_NE(h, 0u) << i;
    handles.push_back(h);
  }
  EXPECT_EQ(n7qFileOpen("ten.bin", "rb"), 0u);
  // All 32 handles are taken, so the error speaks of a missing slot. Opening the same file again
  // is fine as such, since readers share it.
  EXPECT_EQ(TakeError(), (Err{kFileErrNoFreeSlot, 2}));
  for (uint32_t h : handles) n7qFileClose(h);
  handles.clear();
  // Host files and memory files share 33 host records: hold three, open 30 files.
  HostPoolRecord* held[3];
  for (auto& r : held) ASSERT_NE(r = FilePoolRecordTake(), nullptr);
  for (int i = 0; i < 30; ++i) {
    uint32_t h = n7qFileOpen("ten.bin", "rb");
    ASSERT_NE(h, 0u) << i;
    handles.push_back(h);
  }
  EXPECT_EQ(n7qFileOpen("ten.bin", "rb"), 0u);
  // Three held records and 30 files use up all 33. Two handles are still free, so this open gets
  // further than the one above and fails in the driver, with another code.
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1}));
  char mem[4] = {};
  EXPECT_EQ(n7qFileOpenFromMemory(mem, 4), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1}));
  FilePoolRecordFree(held[0]);
  // One returned record is enough for a memory file, which shows that both kinds draw from the
  // same pool.
  uint32_t m = n7qFileOpenFromMemory(mem, 4);
  EXPECT_NE(m, 0u);
  n7qFileClose(m);
  for (uint32_t h : handles) n7qFileClose(h);
  FilePoolRecordFree(held[1]);
  FilePoolRecordFree(held[2]);
  uint32_t h = n7qFileOpen("ten.bin", "rb");
  EXPECT_NE(h, 0u);
  n7qFileClose(h);
}

TEST_F(FileTest, RuntimeOpensUseTheStaticRecord) {
  uint32_t first, second;
  {
    InternalCallScope internal;
    // The first open inside an internal call takes the static record, and its handle is the
    // address of that record instead of a number from 1000 on. While it is in use, the second open
    // falls back to the numbered handles.
    first = n7qFileOpen("ten.bin", "rb");
    second = n7qFileOpen("Shared.txt", "rb");
    EXPECT_EQ(n7qFileOpen("missing", "rb"), 0u);
  }
  EXPECT_EQ(TakeError(), (Err{0, 0})) << "nothing is recorded inside an internal call";
  EXPECT_EQ(first, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FileState()->staticRecord)));
  EXPECT_GE(second, 1000u);
  EXPECT_LE(second, 1031u);
  char buf[4];
  EXPECT_EQ(n7qFileRead(buf, 1, 4, first), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // The static record can be read and closed after the internal call has ended. Closing marks it
  // free, so a second close is refused like that of any other handle.
  EXPECT_EQ(n7qFileClose(first), 0);
  EXPECT_EQ(n7qFileClose(first), 1);
  n7qFileClose(second);
}

TEST_F(FileTest, MemoryFiles) {
  char mem[100];
  for (int i = 0; i < 100; ++i) mem[i] = static_cast<char>(i);
  uint32_t h = n7qFileOpenFromMemory(mem, 100);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(n7qFileSeek(h, 150, 0), 0);
  // A memory file cannot grow: a seek to 150 succeeds but stops at the end, 100.
  EXPECT_EQ(n7qFileTell(h), 100);
  char b[10];
  EXPECT_EQ(n7qFileRead(b, 1, 10, h), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrEndOfFile, 0}));
  EXPECT_EQ(n7qFileSeek(h, 95, 0), 0);
  // Only five bytes are left from 95, and ten do not fit. The write is all or nothing: it returns
  // 0 and the byte at 95 keeps its value.
  EXPECT_EQ(n7qFileWrite("0123456789", 1, 10, h), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2}));
  EXPECT_EQ(mem[95], 95);
  EXPECT_EQ(n7qFileSeek(h, 10, 0), 0);
  EXPECT_EQ(n7qFileWrite("ab", 1, 2, h), 2);
  // Seen in the caller's array while the file is still open: writes go there directly, so the
  // array must outlive the handle.
  EXPECT_EQ(mem[10], 'a');
  EXPECT_EQ(mem[11], 'b');
  EXPECT_EQ(n7qFileGetSize(h), 100);
  EXPECT_EQ(n7qFileOpenFromMemory(nullptr, 4), 0u);
  EXPECT_EQ(TakeError(), (Err{1, 2}));
  n7qFileClose(h);
}

TEST_F(FileTest, StopClosesEverythingAndDropsDrives) {
  uint32_t h = n7qFileOpen("notes.bin", "wb");
  ASSERT_NE(h, 0u);
  ASSERT_EQ(n7qFileWrite("abc", 1, 3, h), 3);
  FileList* list = n7qFileListDirectory("ram://");
  ASSERT_NE(list, nullptr);
  FileStop();
  // The handle was never closed; stopping the module wrote out its waiting bytes.
  EXPECT_EQ(ReadHostFile(ram_ + "/notes.bin"), "abc");
  EXPECT_EQ(n7qFileOpen("ten.bin", "rb"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotStarted, 1}));
  ASSERT_EQ(FileInit(), 0);
  // A handle or a list from before the stop stays invalid after the restart, although the same
  // numbers may be given out again.
  EXPECT_EQ(n7qFileClose(h), 1);
  EXPECT_EQ(n7qFileListClose(list), 1);
  EXPECT_EQ(n7qFileCheckExists("ten.bin"), 0) << "drives come back only through the start-up";
  FileDriveSetRoot(kDriveRam, ram_.c_str());
  EXPECT_EQ(n7qFileCheckExists("ten.bin"), 1);
  // A null root removes the drive, and files on it are no longer found.
  FileDriveSetRoot(kDriveRam, nullptr);
  EXPECT_EQ(n7qFileCheckExists("ten.bin"), 0);
  FileDriveSetRoot(kDriveRom, rom_.c_str());
  FileDriveSetRoot(kDriveRam, ram_.c_str());
  TakeError();
}

TEST_F(FileTest, ExtraDrivesFromTheConfiguration) {
  std::string card = base_ + "/card";
  mkdir(card.c_str(), 0755);
  WriteHostFile(card + "/Save.dat", "card data");
  ASSERT_EQ(ConfigInit(), 0);
  ConfigSet("n7q", "ExtraDrive0_ID", "card://", 1);
  ConfigSet("n7q", "ExtraDrive0_prefix", card.c_str(), 1);
  ConfigSet("n7q", "ExtraDrive1_ID", "this-name-is-too-long://", 1);
  ConfigSet("n7q", "ExtraDrive1_prefix", card.c_str(), 1);
  EXPECT_EQ(FileExtraDrivesConfigure(), 1) << "the second drive's name does not fit";
  // The drives keep working without the configuration: it is read only while they are set up.
  ConfigTerminate();
  EXPECT_EQ(FileDriveIndex("CARD://x"), kDriveExtra0);
  EXPECT_EQ(FileDriveIndex("this-name-is-too-long://x"), -1);
  uint32_t h = n7qFileOpen("card://save.dat", "rb");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ReadAll(h), "card data");
  n7qFileClose(h);
  EXPECT_EQ(n7qFileCheckExists("Save.dat"), 0) << "an extra drive needs its own prefix";
  h = n7qFileOpen("card://new.txt", "wb");
  ASSERT_NE(h, 0u);
  n7qFileClose(h);
  EXPECT_TRUE(HostExists(card + "/new.txt"));
  EXPECT_EQ(n7qFileOpen("card://../secret", "rb"), 0u);
  char drive[32];
  EXPECT_STREQ(n7qFileGetPathString("card://new.txt", 7, drive, sizeof drive), "card://");
  FileList* list = n7qFileListDirectory(nullptr);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  char name[kFileNameSize];
  while (n7qFileListNext(list, name, sizeof name) == 0) names.push_back(name);
  n7qFileListClose(list);
  EXPECT_EQ(names, (std::vector<std::string>{"card://", "ram://", "rom://"}));
  TakeError();
}

TEST_F(FileTest, SpaceAndTimeQueries) {
  EXPECT_EQ(n7qFileGetPathInt("rom://", 6), 0) << "rom:// has no free space";
  EXPECT_GT(n7qFileGetPathInt("ram://", 6), 0);
  EXPECT_GT(n7qFileGetPathInt("ram://", 8), 0);
  EXPECT_GT(n7qFileGetInt(2), 0);
  EXPECT_GT(n7qFileGetInt(3), 0);
  EXPECT_GT(n7qFileGetDriveFreeSpace(kDriveRam), 0);
  EXPECT_EQ(n7qFileGetDriveFreeSpace(kDriveTmp), 0);
  // The clock is read in whole seconds, so the file's time may lie up to a second after it; hence
  // the extra 1000 milliseconds. The lower bound allows ten minutes.
  int64_t now = static_cast<int64_t>(time(nullptr)) * 1000;
  int64_t t = n7qFileGetModifiedTime("ten.bin");
  EXPECT_LE(t, now + 1000);
  EXPECT_GT(t, now - 600000);
  EXPECT_EQ(n7qFileGetModifiedTime("missing"), -1);
  EXPECT_EQ(n7qFileGetPathInt("ten.bin", 4), 10);
  EXPECT_EQ(n7qFileGetPathInt("ten.bin", 3), 1);
  EXPECT_EQ(n7qFileGetPathInt("rom://only_rom.bin", 3), 0);
  EXPECT_EQ(n7qFileGetPathInt("Data", 0), 0) << "a folder is not a file";
  TakeError();
}

// raw:// reaches any host path: the queries must still tell a file from a folder or nothing.
TEST_F(FileTest, RawPathQueriesSayWhatThePathIs) {
  struct Row {
    std::string path;
    // Expected answers to queries 0, 1 and 3. A folder gives the same -1 and error for the
    // writable query as a path where nothing exists.
    int64_t file, folder, writable;
    Err writableError;
  };
  const Row rows[] = {
      {"raw://" + ram_ + "/ten.bin", 1, 0, 1, {0, 0}},
      {"raw://" + rom_ + "/Data", 0, 1, -1, {kFileErrNotFound, 1}},
      {"raw://" + ram_ + "/missing.bin", 0, 0, -1, {kFileErrNotFound, 1}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(n7qFileGetPathInt(r.path.c_str(), 0), r.file) << r.path;
    EXPECT_EQ(n7qFileGetPathInt(r.path.c_str(), 1), r.folder) << r.path;
    EXPECT_EQ(n7qFileGetPathInt(r.path.c_str(), 2), 0) << r.path << ": raw:// is built in";
    // Clears what the first three queries may have recorded, so that the check below sees the
    // writable query alone.
    TakeError();
    EXPECT_EQ(n7qFileGetPathInt(r.path.c_str(), 3), r.writable) << r.path;
    EXPECT_EQ(TakeError(), r.writableError) << r.path;
  }
}

}  // namespace
