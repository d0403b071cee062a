// Secure storage over the File module, rom:// and ram:// on two folders of a temporary
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "error_state.h"
#include "files/file_module.h"
#include "files/secure_storage.h"
#include "host/host_file.h"
#include "file_test_support.h"
#include "secure_kill_steps.h"
#include "thread_state_fixture.h"

namespace {

// The SecureStorage device's last error code, cleared for the next step (-1: level not 1).
int32_t TakeError() {
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  ErrorSlot& slot = rs->errorSlots[kErrSecureStorage];
  // A code recorded at another level becomes -1, so comparing the code alone also checks the
  // level.
  int32_t code = slot.code != 0 && slot.level != kErrorLevelRejected ? -1 : slot.code;
  slot = {0, 0};
  return code;
}

using n7q_test::HostExists;
using n7q_test::ReadHostFile;
using n7q_test::WriteHostFile;

// Kind 0 is all 0xff; the other kind repeats every 256 bytes, starting 3, 10, 17.
std::string Pattern(size_t n, int kind) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>(kind == 0 ? 0xff : (i * 7 + 3) & 255);
  return s;
}

// Builds the expected file: the checksum with its low byte first, then the payload. 0x024d0127
// becomes 27 01 4d 02.
std::string Block(uint32_t sum, const std::string& payload) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(sum >> (8 * i));
  return out + payload;
}

class SecureStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    char tmpl[] = "/tmp/n7q_secure_XXXXXX";
    // mkdtemp writes the final name over the X's, so tmpl must be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    rom_ = base_ + "/rom";
    ram_ = base_ + "/ram";
    mkdir(rom_.c_str(), 0755);
    mkdir(ram_.c_str(), 0755);
    ASSERT_EQ(FileInit(), 0);
    FileDriveSetRoot(kDriveRom, rom_.c_str());
    FileDriveSetRoot(kDriveRam, ram_.c_str());
    store_ = ram_ + "/appdata.bvk";
    temp_ = ram_ + "/appdata.bvk.new";
    old_ = ram_ + "/appdata.bvk.old";
  }

  void TearDown() override {
    FileStop();
    std::string cmd = "rm -rf '" + base_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    n7q_test::DetachTestThread();
  }

  // Returns the raw result, 0 or 1, without clearing the error slot; tests that expect a failure
  // call TakeError next.
  int32_t Put(const std::string& s) {
    return n7qSecureStoragePut(s.data(), static_cast<int32_t>(s.size()));
  }

  // store_ is the block itself, temp_ the new block before it takes that name, and old_ the
  // previous block while it is stepped aside.
  std::string base_, rom_, ram_, store_, temp_, old_;
};

// Adler-32 worked by hand for "abc": the low half is 1+97+98+99 = 295 (0x127), the high half adds
// up its running values, 98+196+295 = 589 (0x24d).
TEST_F(SecureStorageTest, AbcIsChecksumThenPayload) {
  ASSERT_EQ(Put("abc"), 0);
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the \x02 escape.
  EXPECT_EQ(ReadHostFile(store_), std::string("\x27\x01\x4d\x02" "abc", 7));
  // How an application learns the stored length before it reads: the file's size less 4.
  EXPECT_EQ(n7qFileGetPathInt("appdata.bvk", 4), 7);
  EXPECT_FALSE(HostExists(temp_));
  struct stat st;
  ASSERT_EQ(stat(store_.c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecureStorageTest, ChecksumMatchesZlib) {
  // Expected words from Python: zlib.adler32(b'\xff' * n) and
  // zlib.adler32(bytes((i * 7 + 3) & 255 for i in range(n))). All-0xff bytes give the
  // largest sums: a block too long between reductions, or none, overflows.
  struct Case {
    size_t n;
    uint32_t ff, pattern;
  } const kCases[] = {
      {5549, 0x21d9988f, 0xba52c8f0},
      {5550, 0xbb67998e, 0x840fc9ae},
      {5551, 0x56039a8d, 0x4e91ca73},
      {65531, 0x36d309f7, 0xb69182cc},
  };
  // 65531 is the largest payload accepted: with the 4 checksum bytes the file is 65535 long.
  for (const Case& c : kCases) {
    for (int kind = 0; kind < 2; ++kind) {
      std::string payload = Pattern(c.n, kind);
      uint32_t want = kind == 0 ? c.ff : c.pattern;
      ASSERT_EQ(Put(payload), 0) << c.n;
      EXPECT_EQ(ReadHostFile(store_), Block(want, payload)) << c.n << " kind " << kind;
      // The block is also read back into a buffer of exactly its length, so the reader's checksum
      // is tested on the same sizes.
      std::string back(c.n, '\0');
      EXPECT_EQ(n7qSecureStorageGet(back.data(), static_cast<int32_t>(c.n)), 0) << c.n;
      EXPECT_EQ(back, payload) << c.n;
    }
  }
}

// 65532 is the first refused length, as 4 more bytes make 65536. The larger ones would look small
// again if cut to 16 bits: 70000 would become 4464. A refusal must come before the stored block is
// touched, which the last check shows.
TEST_F(SecureStorageTest, PayloadsBeyondTheFileLengthAreRefused) {
  ASSERT_EQ(Put("old"), 0);
  for (size_t n : {size_t{65532}, size_t{65535}, size_t{65536}, size_t{70000}}) {
    EXPECT_EQ(Put(Pattern(n, 1)), 1) << n;
    EXPECT_EQ(TakeError(), kSecureErrBadArgument) << n;
  }
  // Length 0 is refused when there is data; only a null pointer means delete.
  EXPECT_EQ(n7qSecureStoragePut("x", 0), 1);
  EXPECT_EQ(TakeError(), kSecureErrBadArgument);
  EXPECT_EQ(n7qSecureStoragePut("x", -5), 1);
  EXPECT_EQ(TakeError(), kSecureErrBadArgument);
  EXPECT_EQ(ReadHostFile(store_), Block(0x028c0140, "old"));
}

// A read succeeds only with the exact stored length. For a 3-byte payload, asking for 2 reports
// too large, and asking for 10 fails the checksum.
TEST_F(SecureStorageTest, GetTable) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    size_t fileSize;
    int32_t length;
    int32_t result;
    int32_t error;
  } const kCases[] = {
      {"same length", "\x27\x01\x4d\x02" "abc", 7, 3, 0, 0},
      {"buffer too small", "\x27\x01\x4d\x02" "abc", 7, 2, 1, kSecureErrTooLarge},
      {"buffer larger", "\x27\x01\x4d\x02" "abc", 7, 10, 1, kSecureErrChecksum},
      {"3-byte file", "\x27\x01\x4d", 3, 3, 1, kSecureErrChecksum},
      {"empty file", "", 0, 3, 1, kSecureErrChecksum},
      {"first byte changed", "\x28\x01\x4d\x02" "abc", 7, 3, 1, kSecureErrChecksum},
      {"payload byte changed", "\x27\x01\x4d\x02" "abd", 7, 3, 1, kSecureErrChecksum},
      {"no file", nullptr, 0, 3, 1, kSecureErrNoData},
  };
  for (const Case& c : kCases) {
    unlink(store_.c_str());
    if (c.file) WriteHostFile(store_, std::string(c.file, c.fileSize));
    // Drops any error left by the row before.
    TakeError();
    char buf[16];
    // The filler tells cleared bytes from untouched ones, and marks the byte just past the
    // requested length.
    memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(n7qSecureStorageGet(buf, c.length), c.result) << c.name;
    EXPECT_EQ(TakeError(), c.error) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(std::string(buf, 3), "abc") << c.name;
    }
    // Bytes the file did not hold are cleared, never left over from before.
    if (c.error == kSecureErrChecksum && c.fileSize < size_t(c.length) + 4) {
      // The payload bytes the file really held. With "buffer larger" that is 7 - 4 = 3, so bytes 3
      // to 9 must be zero; a file of 4 bytes or fewer holds none, and the whole buffer must be
      // zero.
      size_t stored = c.fileSize > 4 ? c.fileSize - 4 : 0;
      for (int32_t i = static_cast<int32_t>(stored); i < c.length; ++i)
        EXPECT_EQ(buf[i], 0) << c.name << " byte " << i;
      EXPECT_EQ(std::string(buf, stored), std::string(c.file + 4, stored)) << c.name;
    }
    EXPECT_EQ(buf[c.length], 0x55) << c.name << ": nothing past the buffer";
  }
  char buf[4];
  EXPECT_EQ(n7qSecureStorageGet(nullptr, 3), 1);
  EXPECT_EQ(TakeError(), kSecureErrBadArgument);
  EXPECT_EQ(n7qSecureStorageGet(buf, 0), 1);
  EXPECT_EQ(TakeError(), kSecureErrBadArgument);
}

// A null pointer deletes whatever the length says, and deleting when nothing is stored also
// succeeds.
TEST_F(SecureStorageTest, PutNullDeletes) {
  EXPECT_EQ(n7qSecureStoragePut(nullptr, 0), 0) << "nothing to delete";
  EXPECT_EQ(TakeError(), 0);
  ASSERT_EQ(Put("abc"), 0);
  EXPECT_EQ(n7qSecureStoragePut(nullptr, 3), 0);
  EXPECT_FALSE(HostExists(store_));
  char buf[3];
  EXPECT_EQ(n7qSecureStorageGet(buf, 3), 1);
  EXPECT_EQ(TakeError(), kSecureErrNoData);
}

TEST_F(SecureStorageTest, ARomCopyIsReadButNotDeleted) {
  WriteHostFile(rom_ + "/appdata.bvk", std::string("\x27\x01\x4d\x02" "abc", 7));
  char buf[3];
  EXPECT_EQ(n7qSecureStorageGet(buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(n7qSecureStoragePut(nullptr, 0), 1);
  EXPECT_EQ(TakeError(), kSecureErrIo);
  EXPECT_TRUE(HostExists(rom_ + "/appdata.bvk"));
  // A put writes ram://, which then hides the rom:// copy.
  ASSERT_EQ(Put("xyz"), 0);
  EXPECT_EQ(n7qSecureStorageGet(buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST_F(SecureStorageTest, TheOldFileIsReplacedNotRewritten) {
  ASSERT_EQ(Put("first"), 0);
  // The descriptor stays tied to the file opened here, whatever file later takes its name.
  int fd = open(store_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Put("second block"), 0);
  // A reader of the old file still sees it whole: the new block is another file.
  char old[32];
  ssize_t n = pread(fd, old, sizeof old, 0);
  close(fd);
  // A failed pread gives -1; it becomes an empty string here and fails the comparison.
  EXPECT_EQ(std::string(old, n > 0 ? size_t(n) : 0), Block(0x06570229, "first"));
  char buf[12];
  EXPECT_EQ(n7qSecureStorageGet(buf, 12), 0);
  EXPECT_EQ(std::string(buf, 12), "second block");
}

TEST_F(SecureStorageTest, AFailedPutKeepsTheOldBlockAndRemovesItsTemporary) {
  ASSERT_EQ(Put("old"), 0);
  const std::string old = ReadHostFile(store_);
  // A full disk: writes beyond a few bytes fail (small blocks fail at the buffer's
  // write-back, large ones at the write itself).
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  // By default SIGXFSZ ends the process; when ignored, the write beyond the limit fails with an
  // error instead.
  sigaction(SIGXFSZ, &ignore, &saved);
  struct rlimit limit, small;
  getrlimit(RLIMIT_FSIZE, &limit);
  small = limit;
  // Only the soft limit is lowered, so it can be raised again without privileges. Five bytes are
  // fewer than either file needs: the small one is 7 + 4 = 11.
  small.rlim_cur = 5;
  for (size_t n : {size_t{7}, size_t{3000}}) {
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t r = Put(Pattern(n, 1));
    // Put back before the checks, since the limit holds for every regular file this process
    // writes.
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(r, 1) << n;
    EXPECT_EQ(TakeError(), kSecureErrIo) << n;
    EXPECT_EQ(ReadHostFile(store_), old) << n;
    EXPECT_FALSE(HostExists(temp_)) << n;
  }
  sigaction(SIGXFSZ, &saved, nullptr);
  // The rename fails (a folder is in the way): the temporary goes too.
  unlink(store_.c_str());
  mkdir(store_.c_str(), 0755);
  // A file inside keeps the folder from being removable as an empty one.
  WriteHostFile(store_ + "/keep", "x");
  EXPECT_EQ(Put("new"), 1);
  EXPECT_EQ(TakeError(), kSecureErrIo);
  EXPECT_FALSE(HostExists(temp_));
  // No ram:// at all.
  FileDriveSetRoot(kDriveRam, nullptr);
  EXPECT_EQ(Put("new"), 1);
  EXPECT_EQ(TakeError(), kSecureErrIo);
}

TEST_F(SecureStorageTest, AKillAtAnyStepLeavesTheOldBlockOrTheNew) {
  // The first callback sets up the starting state, clearing all three names and storing an old
  // block if asked. The second names the side files still present; an empty string means none were
  // left.
  n7q_test::CheckPutKilledAtEachChange(
      [&](bool withOld) {
        for (const std::string& f : {store_, temp_, old_}) unlink(f.c_str());
        if (withOld) {
          ASSERT_EQ(Put("old block 1"), 0);
        }
      },
      [&] {
        std::string left;
        for (const std::string& f : {temp_, old_})
          if (HostExists(f)) left += f + " ";
        return left;
      });
}

// What each cut-short step leaves, as found by the next call: a block under any of the three
// names is whole only in the states the sequence can leave, and those are put back.
TEST_F(SecureStorageTest, TheNextCallPutsBackWhatAStepLeft) {
  const std::string oldFile = Block(SecureStorageChecksum(reinterpret_cast<const uint8_t*>("old"), 3), "old");
  const std::string newFile = Block(SecureStorageChecksum(reinterpret_cast<const uint8_t*>("new"), 3), "new");
  // Five bytes hold the whole checksum but just one byte of payload, so the block cannot match its
  // sum.
  const std::string partNew = newFile.substr(0, 5);
  struct Row {
    const char* name;
    const std::string *store, *temp, *old;  // null: absent
    const char* read;                        // null: no data
  } const rows[] = {
      {"written in part", &oldFile, &partNew, nullptr, "old"},
      {"written whole", &oldFile, &newFile, nullptr, "old"},
      {"the old one stepped aside", nullptr, &newFile, &oldFile, "new"},
      {"the new one in place", &newFile, nullptr, &oldFile, "new"},
      {"only the old one aside", nullptr, nullptr, &oldFile, "old"},
      {"a first block in part", nullptr, &partNew, nullptr, nullptr},
  };
  // A file under the store's own name wins, even over a whole new block beside it. Without it, a
  // whole new block is preferred to the old one stepped aside, and the old one is used when it is
  // all there is. A partial block alone counts as no data.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string* f : {&store_, &temp_, &old_}) unlink(f->c_str());
    if (row.store) WriteHostFile(store_, *row.store);
    if (row.temp) WriteHostFile(temp_, *row.temp);
    if (row.old) WriteHostFile(old_, *row.old);
    char buf[3];
    int32_t r = n7qSecureStorageGet(buf, 3);
    if (row.read) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(TakeError(), 0);
      EXPECT_EQ(std::string(buf, 3), row.read);
      // The read must also repair the disk: the block it returned now stands under the store's
      // name, and the side names are gone.
      EXPECT_EQ(ReadHostFile(store_), row.read[0] == 'o' ? oldFile : newFile);
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(TakeError(), kSecureErrNoData);
      EXPECT_FALSE(HostExists(store_));
    }
    EXPECT_FALSE(HostExists(temp_));
    EXPECT_FALSE(HostExists(old_));
  }
}

TEST_F(SecureStorageTest, SyncNeedsAnOpenHostFile) {
  HostPoolRecord* rec = FilePoolRecordTake();
  ASSERT_NE(rec, nullptr);
  // Without an open descriptor the sync must report failure.
  rec->fd = -1;
  EXPECT_EQ(HostFileSync(rec), 1);
  rec->fd = open((ram_ + "/f").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(rec->fd, 0);
  EXPECT_EQ(HostFileSync(rec), 0);
  // The test opened this descriptor itself, so it closes it before giving the record back to the
  // pool.
  close(rec->fd);
  FilePoolRecordFree(rec);
}

}  // namespace
