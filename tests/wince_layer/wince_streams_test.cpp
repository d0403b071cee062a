// The C library's streams on the sandbox: modes, folders refused, errors as last errors,
// buffering, positions and the end of a file.

// Files past 2 GiB are made here too.
#define _FILE_OFFSET_BITS 64

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "layer_fixture.h"
#include "wince_api.h"

using wce::DWORD;

namespace {

// CE's _IONBF; the machine's <stdio.h> has its own macro of that name.
constexpr int kUnbuffered = 0x0004;

using StreamsTest = WinceTest;

// One attempt to open a file. The name becomes part of the test's name, and error is the last
// error expected afterwards, which is ERROR_SUCCESS in the rows that open.
struct OpenRow {
  const char* name;
  const char* path;
  const char* mode;
  bool opens;
  DWORD error;
};

class StreamOpenTest : public WinceTest, public ::testing::WithParamInterface<OpenRow> {};

// Builds the same small tree for each row, so a row that opens a file for writing cannot disturb
// another, and then tries the row's path and mode once.
TEST_P(StreamOpenTest, OpensOrSaysWhyNot) {
  MakeHostFolder("Data");
  WriteHostFile("Data/Level.bin", "L");
  WriteHostFile("Data/ReadOnly.bin", "R");
  ASSERT_EQ(chmod(Host("Data/ReadOnly.bin").c_str(), 0444), 0);
  const OpenRow& row = GetParam();
  // Cleared so that a code left by the setup cannot be taken for one from fopen.
  wce::SetLastError(0);
  wce::FILE* f = wce::fopen(row.path, row.mode);
  EXPECT_EQ(f != nullptr, row.opens);
  EXPECT_EQ(wce::GetLastError(), row.error);
  // A stream that opened against the row's expectation is closed as well; a null one must not
  // reach fclose.
  if (f != nullptr) {
    EXPECT_EQ(wce::fclose(f), 0);
  }
}

// The lambda at the end names each test after its row, so the names must be unique and hold only
// letters, digits and underscores. The modes that open all contain a b; a plain "r" is refused
// even on a file that exists.
INSTANTIATE_TEST_SUITE_P(Rows, StreamOpenTest, ::testing::Values(
    OpenRow{"read_folds_case", "\\data\\LEVEL.BIN", "rb", true, wce::ERROR_SUCCESS},
    OpenRow{"read_missing", "\\Data\\none", "rb", false, wce::ERROR_FILE_NOT_FOUND},
    OpenRow{"write_in_missing_folder", "\\None\\x", "wb", false, wce::ERROR_PATH_NOT_FOUND},
    OpenRow{"folder_refused", "\\Data", "rb", false, wce::ERROR_ACCESS_DENIED},
    OpenRow{"folder_refused_for_writing", "\\data", "w+b", false, wce::ERROR_ACCESS_DENIED},
    OpenRow{"text_mode_refused", "\\Data\\Level.bin", "r", false, wce::ERROR_INVALID_PARAMETER},
    OpenRow{"unknown_mode", "\\Data\\Level.bin", "xb", false, wce::ERROR_INVALID_PARAMETER},
    OpenRow{"empty_mode", "\\Data\\Level.bin", "", false, wce::ERROR_INVALID_PARAMETER},
    OpenRow{"update_plus_after_b", "\\Data\\Level.bin", "rb+", true, wce::ERROR_SUCCESS},
    // A read-only file is only read, whoever runs the program (root included).
    OpenRow{"read_only_read", "\\Data\\ReadOnly.bin", "rb", true, wce::ERROR_SUCCESS},
    OpenRow{"read_only_update", "\\Data\\ReadOnly.bin", "r+b", false, wce::ERROR_ACCESS_DENIED},
    OpenRow{"read_only_write", "\\Data\\ReadOnly.bin", "wb", false, wce::ERROR_ACCESS_DENIED},
    OpenRow{"read_only_append", "\\Data\\ReadOnly.bin", "ab", false, wce::ERROR_ACCESS_DENIED}),
    [](const auto& info) { return std::string(info.param.name); });

// A position that a long cannot hold (a sparse file of 3 GiB) is a failure, never a negative
// position.
TEST_F(StreamsTest, PositionsPastWhatALongHoldsFail) {
  WriteHostFile("big.bin", "");
  // Extends the empty file to 3,221,225,472 bytes without writing them. The LL is needed because 3
  // << 30 does not fit an int.
  ASSERT_EQ(truncate(Host("big.bin").c_str(), 3LL << 30), 0);
  wce::FILE* f = wce::fopen("\\big.bin", "rb");
  ASSERT_NE(f, nullptr);
  // 0x7ffffff0 is 2,147,483,632, which is 15 below the largest 32-bit long, so this position can
  // still be told.
  EXPECT_EQ(wce::fseek(f, 0x7ffffff0, SEEK_SET), 0);
  EXPECT_EQ(wce::ftell(f), 0x7ffffff0);
  // Moving past the limit succeeds. It is only the question for the position that fails, with -1.
  EXPECT_EQ(wce::fseek(f, 0, SEEK_END), 0);
  EXPECT_EQ(wce::ftell(f), -1);
  EXPECT_EQ(wce::fclose(f), 0);
}

TEST_F(StreamsTest, WritesReadsAndPositions) {
  wce::FILE* f = wce::fopen("\\save.bin", "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(wce::fwrite("abcdef", 1, 6, f), 6u);
  EXPECT_EQ(wce::ftell(f), 6);
  // Standard C wants a positioning call between a write and a read of the same stream; this one
  // also puts the reader on the "c".
  EXPECT_EQ(wce::fseek(f, 2, SEEK_SET), 0);
  char buffer[8] = {};
  EXPECT_EQ(wce::fread(buffer, 1, 2, f), 2u);
  EXPECT_EQ(std::string(buffer, 2), "cd");
  EXPECT_EQ(wce::ftell(f), 4);
  // No seek comes between the read and this write. The reader stands at 4, so "XY" replaces "ef"
  // and the file ends as "abcdXY", still 6 bytes long.
  EXPECT_EQ(wce::fwrite("XY", 1, 2, f), 2u) << "a write after a read lands where the reader is";
  EXPECT_EQ(wce::fseek(f, 0, SEEK_END), 0);
  EXPECT_EQ(wce::ftell(f), 6);
  // The end flag is raised by a read that finds nothing, not by the seek to the end.
  EXPECT_EQ(wce::fread(buffer, 1, 1, f), 0u);
  EXPECT_TRUE(wce::feof(f));
  // From position 6, going back 7 would lead to -1.
  EXPECT_EQ(wce::fseek(f, -7, SEEK_CUR), -1);
  EXPECT_EQ(wce::GetLastError(), wce::ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(wce::fclose(f), 0);
  EXPECT_EQ(ReadHostFile("save.bin"), "abcdXY");
}

TEST_F(StreamsTest, AppendingAlwaysWritesAtTheEnd) {
  WriteHostFile("log.txt", "one\n");
  wce::FILE* f = wce::fopen("\\LOG.TXT", "a+b");
  ASSERT_NE(f, nullptr);
  char c;
  // Reading starts at the front, which leaves the position at 1. The write that follows must still
  // go behind the last byte and not over the "ne".
  EXPECT_EQ(wce::fread(&c, 1, 1, f), 1u);
  EXPECT_EQ(c, 'o');
  EXPECT_EQ(wce::fwrite("two\n", 1, 4, f), 4u);
  wce::fclose(f);
  EXPECT_EQ(ReadHostFile("log.txt"), "one\ntwo\n");
}

TEST_F(StreamsTest, AnUnbufferedStreamWritesAtOnceAndABufferedOneOnFlush) {
  wce::FILE* plain = wce::fopen("\\plain", "wb");
  wce::FILE* direct = wce::fopen("\\direct", "wb");
  // Has to come before the first write to the stream; the same call on the other stream, after its
  // first write, is refused below.
  ASSERT_EQ(wce::setvbuf(direct, nullptr, kUnbuffered, 0), 0);
  wce::fwrite("now", 1, 3, direct);
  wce::fwrite("later", 1, 5, plain);
  // Reads the host's file while the stream is still open, so it sees just what has left the
  // buffer.
  EXPECT_EQ(ReadHostFile("direct"), "now");
  EXPECT_EQ(ReadHostFile("plain"), "") << "the default is fully buffered";
  EXPECT_EQ(wce::fflush(plain), 0);
  EXPECT_EQ(ReadHostFile("plain"), "later");
  EXPECT_NE(wce::setvbuf(plain, nullptr, kUnbuffered, 0), 0) << "only before the first use";
  wce::fclose(plain);
  wce::fclose(direct);
}

TEST_F(StreamsTest, SetvbufTakesTheSystemsModesOnly) {
  wce::FILE* f = wce::fopen("\\f", "wb");
  // 2 is the value glibc gives its own _IONBF, so a constant taken from the host's header is
  // refused here and not misread.
  EXPECT_NE(wce::setvbuf(f, nullptr, 2, 0), 0) << "2 is no buffering mode here";
  EXPECT_EQ(wce::GetLastError(), wce::ERROR_INVALID_PARAMETER);
  // The refused call before this one does not count as a use of the stream, so a mode can still be
  // set.
  EXPECT_EQ(wce::setvbuf(f, nullptr, 0x0000, 512), 0);
  wce::fclose(f);
}

TEST_F(StreamsTest, ReadingAWriteOnlyStreamSetsItsErrorFlag) {
  wce::FILE* f = wce::fopen("\\f", "wb");
  char c;
  // A read returns 0 both at the end of a file and on an error, so the two flags below are what
  // tells them apart.
  EXPECT_EQ(wce::fread(&c, 1, 1, f), 0u);
  EXPECT_TRUE(wce::ferror(f));
  EXPECT_FALSE(wce::feof(f));
  EXPECT_EQ(wce::GetLastError(), wce::ERROR_ACCESS_DENIED);
  wce::clearerr(f);
  EXPECT_FALSE(wce::ferror(f));
  wce::fclose(f);
}

TEST_F(StreamsTest, StreamsShareWithEachOtherButNotWithExclusiveHandles) {
  wce::FILE* a = wce::fopen("\\f", "wb");
  wce::FILE* b = wce::fopen("\\f", "rb");
  EXPECT_NE(b, nullptr);
  // A share mode of 0 asks for the file alone, so this open fails while the two streams are there,
  // even though it only wants to read.
  wce::HANDLE h = wce::CreateFileW(u"\\f", wce::GENERIC_READ, 0, nullptr, wce::OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, wce::INVALID_HANDLE_VALUE);
  EXPECT_EQ(wce::GetLastError(), wce::ERROR_SHARING_VIOLATION);
  wce::fclose(a);
  wce::fclose(b);
}

TEST_F(StreamsTest, WideNamesOpenToo) {
  // The host's name is UTF-8, with two bytes for each accented letter, while the name opened below
  // is UTF-16 in capitals.
  WriteHostFile("\xC3\xA9t\xC3\xA9.bin", "summer");  // "été.bin" on the host
  wce::FILE* f = wce::_wfopen(u"\\\u00C9T\u00C9.BIN", u"rb");
  ASSERT_NE(f, nullptr) << "Latin-1 letters fold case too";
  char buffer[8] = {};
  // Asks for 8 bytes and gets the 6 there are. The array was zeroed, so the string built from it
  // ends after them.
  EXPECT_EQ(wce::fread(buffer, 1, 8, f), 6u);
  EXPECT_EQ(std::string(buffer), "summer");
  wce::fclose(f);
}

}  // namespace
