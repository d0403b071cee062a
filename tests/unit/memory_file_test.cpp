// Memory files on buffers of exactly their size (heap blocks, so that the sanitizer build
// catches any byte read or written outside them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error_state.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "file_test_support.h"
#include "thread_state_fixture.h"

namespace {

using n7q_test::Err;
using n7q_test::TakeError;

class MemoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    ASSERT_EQ(FileInit(), 0);
    mem_.reset(new uint8_t[kSize]);
    for (int i = 0; i < kSize; ++i) mem_[i] = static_cast<uint8_t>(i);
    handle_ = n7qFileOpenFromMemory(mem_.get(), kSize);
    ASSERT_NE(handle_, 0u);
    TakeError();
  }

  void TearDown() override {
    n7qFileClose(handle_);
    FileStop();
    n7q_test::DetachTestThread();
  }

  static constexpr int kSize = 100;
  std::unique_ptr<uint8_t[]> mem_;
  uint32_t handle_ = 0;
};

TEST_F(MemoryFileTest, SeekBeyondTheEndStopsAtTheEnd) {
  EXPECT_EQ(n7qFileSeek(handle_, 150, 0), 0);
  EXPECT_EQ(n7qFileTell(handle_), 100);
  uint8_t b[10];
  EXPECT_EQ(n7qFileRead(b, 1, 10, handle_), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrEndOfFile, 0}));
  EXPECT_EQ(n7qFileEOF(handle_), 1);
}

TEST_F(MemoryFileTest, AWriteThatDoesNotFitWritesNothing) {
  ASSERT_EQ(n7qFileSeek(handle_, 95, 0), 0);
  EXPECT_EQ(n7qFileWrite("0123456789", 1, 10, handle_), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2}));
  for (int i = 90; i < kSize; ++i) EXPECT_EQ(mem_[i], i) << i;
  EXPECT_EQ(n7qFileTell(handle_), 95);
  // The writes after it fail too until a seek: their bytes would stand where the lost ones
  // belong.
  EXPECT_EQ(n7qFileWrite("01234", 1, 5, handle_), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2}));
  ASSERT_EQ(n7qFileSeek(handle_, 95, 0), 0);
  // Exactly to the end fits.
  EXPECT_EQ(n7qFileWrite("01234", 1, 5, handle_), 5);
  EXPECT_EQ(mem_[95], '0');
  EXPECT_EQ(mem_[99], '4');
  EXPECT_EQ(n7qFileWrite("x", 1, 1, handle_), 0);
  EXPECT_EQ(n7qFileGetSize(handle_), kSize) << "a memory file never grows";
}

TEST_F(MemoryFileTest, SeeksStayInsideTheBuffer) {
  struct Case {
    const char* name;
    int32_t start;
    int32_t offset;
    int32_t whence;
    int32_t position;
  } const kCases[] = {
      {"-1 from the start (refused)", 50, -1, 0, 50},
      {"-1 from here", 50, -1, 1, 49},
      {"-1 from the end", 50, -1, 2, 99},
      {"2^31 - 1 from the start", 50, 0x7fffffff, 0, 100},
      {"2^31 - 1 from here", 50, 0x7fffffff, 1, 100},
      {"2^31 - 1 from the end", 50, 0x7fffffff, 2, 100},
      {"2^31 - 60 from here", 50, 0x7fffffc4, 1, 100},
      {"-2^31 from here (refused)", 50, INT32_MIN, 1, 50},
      {"2^32 - 10 from here", 50, static_cast<int32_t>(0xfffffff6u), 1, 40},
      {"2^32 - 1 from the end", 50, static_cast<int32_t>(0xffffffffu), 2, 99},
      {"2^32 - 200 from the end (refused)", 50, static_cast<int32_t>(0xffffff38u), 2, 50},
  };
  for (const Case& c : kCases) {
    ASSERT_EQ(n7qFileSeek(handle_, c.start, 0), 0) << c.name;
    n7qFileSeek(handle_, c.offset, c.whence);
    TakeError();
    EXPECT_EQ(n7qFileTell(handle_), c.position) << c.name;
    // The read there is of the bytes at that position and never past the block.
    uint8_t b[200];
    int32_t n = n7qFileRead(b, 1, sizeof b, handle_);
    EXPECT_EQ(n, kSize - c.position) << c.name;
    if (n > 0) {
      EXPECT_EQ(b[0], c.position) << c.name;
    }
    TakeError();
  }
  // The driver itself, below the File module's checks of negative offsets.
  FileDriverSlot* slot = FileMemorySlot();
  HostPoolRecord* rec = static_cast<HostPoolRecord*>(FileRecordOf(handle_)->driverHandle);
  struct Raw {
    int32_t start, offset, whence, position;
  } const kRaw[] = {{50, -1, 0, 0},         {50, INT32_MIN, 1, 0},   {50, INT32_MIN, 2, 0},
                    {50, INT32_MAX, 1, 100}, {50, INT32_MAX, 2, 100}, {50, 5, 7, 50}};
  for (const Raw& r : kRaw) {
    rec->position = r.start;
    EXPECT_EQ(slot->ops.seek(rec, r.offset, r.whence), r.position) << r.offset << " " << r.whence;
    EXPECT_EQ(rec->position, r.position);
  }
}

TEST_F(MemoryFileTest, BadArgumentsAreRefused) {
  EXPECT_EQ(n7qFileOpenFromMemory(mem_.get(), -1), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrBadArgument, 2}));
  EXPECT_EQ(n7qFileOpenFromMemory(nullptr, 4), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrBadArgument, 2}));
  // The driver refuses a write at a position it was never given.
  HostPoolRecord* rec = static_cast<HostPoolRecord*>(FileRecordOf(handle_)->driverHandle);
  rec->position = 95;
  EXPECT_EQ(FileMemorySlot()->ops.write("0123456789", 10, rec), 0);
  EXPECT_EQ(FileMemorySlot()->ops.write("0123456789", -1, rec), 0);
  EXPECT_EQ(FileMemorySlot()->ops.write("0123456789", INT32_MAX, rec), 0);
  EXPECT_EQ(mem_[95], 95);
}

TEST_F(MemoryFileTest, WithEveryHostRecordTakenTheOpenFailsAndGivesItsHandleBack) {
  // The fixture's file holds one of the 33 records.
  std::vector<HostPoolRecord*> held;
  while (HostPoolRecord* r = FilePoolRecordTake()) held.push_back(r);
  EXPECT_EQ(held.size(), 32u);
  // More attempts than there are handles: a handle kept by a failed open would run them out.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(n7qFileOpenFromMemory(mem_.get(), kSize), 0u) << i;
    EXPECT_EQ(TakeError(), (Err{kFileErrDriverFailed, 1})) << i;
  }
  FilePoolRecordFree(held.back());
  held.pop_back();
  uint32_t h = n7qFileOpenFromMemory(mem_.get(), kSize);
  EXPECT_NE(h, 0u);
  uint8_t b[3];
  EXPECT_EQ(n7qFileRead(b, 1, 3, h), 3);
  EXPECT_EQ(b[2], 2);
  n7qFileClose(h);
  for (HostPoolRecord* r : held) FilePoolRecordFree(r);
}

}  // namespace
