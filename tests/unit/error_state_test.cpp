// Thread error state: recording switch, internal brackets, the GetError family and errors
// under extension ids.
#include <gtest/gtest.h>

#include <thread>

#include "name_hash.h"
#include "error_state.h"
#include "module_state.h"
#include "thread_state_fixture.h"

using n7q_test::AddFakeExtension;
using n7q_test::AttachTestThread;

namespace {

// Exercises the error slots that each thread keeps in its own runtime record. The fixture attaches
// a record to the test thread and holds it in rs, so that tests can compare what SetError,
// GetError and PeekError answer with the raw counters and slots. Device numbers 0 to 25 go to
// slots in that record, while larger ids are name hashes that go through the extension lookup.
// Recording is on while errorRecordingCount is 1, which is how a fresh record starts.
class ErrorStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = AttachTestThread();
    ASSERT_NE(nullptr, rs);
  }
  void TearDown() override {
    n7q_test::DetachTestThread();
    n7q_test::ClearFakeExtensions();
  }
  ThreadRuntimeState* rs = nullptr;
};

TEST_F(ErrorStateTest, RecordsOnlyWhileRecordingIsOn) {
  SetError(kErrFile, 1005, kErrorLevelExpected);
  ErrorRecordingDisable();
  EXPECT_EQ(0, rs->errorRecordingCount);
  SetError(kErrFile, 7, kErrorLevelFailed);  // dropped
  ErrorRecordingEnable();
  // The 7 was dropped while recording was off, so the earlier 1005 is still there. Reading it
  // clears the slot, which is why the second dropped 7 further down leaves 0.
  EXPECT_EQ(1005, n7qFileGetError());
  ErrorRecordingDisable();
  SetError(kErrFile, 7, kErrorLevelFailed);
  ErrorRecordingEnable();
  EXPECT_EQ(0, n7qFileGetError());
}

TEST_F(ErrorStateTest, InternalCallsLeaveTheApplicationSlotsAlone) {
  SetError(kErrConfig, 4, kErrorLevelExpected);
  {
    InternalCallScope outer;
    EXPECT_EQ(1, rs->internalCallDepth);
    SetError(kErrConfig, 6, kErrorLevelFailed);
    {
      InternalCallScope inner;
      EXPECT_EQ(2, rs->internalCallDepth);
      SetError(kErrConfig, 1, kErrorLevelFailed);
    }
    // The inner bracket has closed but the outer one has not: recording must stay off until the
    // depth is back at 0. Were it on here, the 9 would replace the application's 4.
    SetError(kErrConfig, 9, kErrorLevelRejected);
  }
  EXPECT_EQ(0, rs->internalCallDepth);
  EXPECT_EQ(1, rs->errorRecordingCount);
  EXPECT_EQ(0, rs->errorSlots[kErrConfig].level);
  EXPECT_EQ(4, n7qConfigGetError());
  SetError(kErrConfig, 6, kErrorLevelFailed);  // recording is back after the bracket
  EXPECT_EQ(6, n7qConfigGetError());
}

TEST_F(ErrorStateTest, GetErrorClearsTheCodeButNotTheLevel) {
  SetError(kErrSocket, 13, kErrorLevelFailed);
  EXPECT_EQ(13, n7qSocketGetError());
  EXPECT_EQ(0, n7qSocketGetError());
  // Only the code goes back to 0. The level stays at that of the last recorded error, here 2 for
  // kErrorLevelFailed, so a level means nothing without a code beside it.
  EXPECT_EQ(2, rs->errorSlots[kErrSocket].level);
  SetError(kErrSocket, 3, kErrorLevelRejected);
  SetError(kErrSocket, 8, kErrorLevelRejected);  // a later error overwrites
  EXPECT_EQ(8, GetError(kErrSocket));
}

TEST_F(ErrorStateTest, PeekErrorKeepsTheCodeAndGivesEmptyText) {
  SetError(kErrCompression, 3, kErrorLevelFailed);
  const char* text = nullptr;
  EXPECT_EQ(3, PeekError(kErrCompression, &text));
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("", text);
  // The text pointer is optional. Two peeks in a row still leave the 3 for the export to fetch.
  EXPECT_EQ(3, PeekError(kErrCompression, nullptr));
  EXPECT_EQ(3, n7qCompressionGetError());
}

// Every export reads its own device's slot: each slot gets a distinct code first.
TEST_F(ErrorStateTest, EachExportReadsItsOwnDevice) {
  // Device d gets code 100 + d, so an export wired to the wrong slot answers with a number that
  // names the slot it really read.
  for (uint32_t d = 0; d < kErrorDeviceCount; ++d) SetError(d, 100 + static_cast<int32_t>(d), kErrorLevelRejected);
  int count = 0;
  const ErrorExportRow* rows = ErrorExportRows(&count);
  ASSERT_EQ(20, count);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].module);
    EXPECT_EQ(100 + static_cast<int32_t>(rows[i].device), rows[i].getError());
    EXPECT_EQ(0, rows[i].getError());
    const char* text = rows[i].getErrorString();
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text);
    // The two functions of a module sit in neighbouring export slots, the text getter right after
    // the code getter.
    EXPECT_EQ(rows[i].getErrorSlot + 1, rows[i].getErrorStringSlot);
  }
  // The numbers without a module keep their slots and no export reads them.
  for (uint32_t d : {4u, 5u, 10u, 15u, 19u, 23u}) EXPECT_EQ(100 + static_cast<int32_t>(d), GetError(d));
}

TEST_F(ErrorStateTest, ExportSlotNumbersMatchTheExportTable) {
  struct Expected {
    int32_t (*get)();
    uint16_t slot;
  } expected[] = {{n7qDeviceGetError, 327},  {n7qFileGetError, 350},   {n7qConfigGetError, 293},
                  {n7qExtGetError, 339},     {n7qGLGetError, 376},     {n7qAccelerometerGetError, 266},
                  {n7qVideoGetError, 494},   {n7qTimerGetError, 480},  {n7qSecureStorageGetError, 431}};
  int count = 0;
  const ErrorExportRow* rows = ErrorExportRows(&count);
  for (const Expected& e : expected) {
    bool found = false;
    for (int i = 0; i < count; ++i)
      if (rows[i].getError == e.get) {
        found = true;
        EXPECT_EQ(e.slot, rows[i].getErrorSlot) << rows[i].module;
      }
    EXPECT_TRUE(found);
  }
}

TEST_F(ErrorStateTest, ExtensionIdsUseTheExtensionRecord) {
  const uint32_t id = NameHash("n7qThread");
  n7q_test::FakeExtensionError* ext = AddFakeExtension(id);
  SetError(id, 1000, kErrorLevelExpected);
  EXPECT_EQ(1000, ext->code);
  EXPECT_EQ(0, ext->level);
  EXPECT_EQ(1000, PeekError(id, nullptr));
  EXPECT_EQ(1000, GetError(id));
  EXPECT_EQ(0, GetError(id));
  // The slots of devices 0-25 are untouched.
  for (uint32_t d = 0; d < kErrorDeviceCount; ++d) EXPECT_EQ(0, rs->errorSlots[d].code);
}

TEST_F(ErrorStateTest, UnknownExtensionIdStoresNothingAndKeepsRecording) {
  AddFakeExtension(NameHash("n7qThread"));
  const uint32_t unknown = NameHash("n7qNoSuchThing");
  SetError(unknown, 5, kErrorLevelRejected);
  EXPECT_EQ(0, GetError(unknown));
  EXPECT_EQ(0, PeekError(unknown, nullptr));
  // SetError and GetError on an unknown id must leave the recording count as they found it. The
  // timer error that follows would be lost if the failed lookup left recording off.
  EXPECT_EQ(1, rs->errorRecordingCount);
  SetError(kErrTimer, 2, kErrorLevelRejected);
  EXPECT_EQ(2, n7qTimerGetError());
  // Without any registry every id above 25 is unknown.
  n7q_test::ClearFakeExtensions();
  SetError(NameHash("n7qThread"), 9, kErrorLevelRejected);
  EXPECT_EQ(0, GetError(NameHash("n7qThread")));
}

// A failure raised while the extension record is being looked up records nothing.
int LookupThatFails(uint32_t id, ErrorExtensionSlot* out) {
  // Raises an error of its own from inside SetError's lookup, then answers like the ordinary fake.
  // The test expects the caller's 12 in the extension record and no 4 in the kErrExt slot.
  SetError(kErrExt, 4, kErrorLevelRejected);
  return n7q_test::FakeExtensionLookup(id, out);
}

TEST_F(ErrorStateTest, LookupFailuresRecordNothing) {
  const uint32_t id = NameHash("n7qRecorder");
  n7q_test::FakeExtensionError* ext = AddFakeExtension(id);
  ErrorSetExtensionLookup(LookupThatFails);
  SetError(id, 12, kErrorLevelFailed);
  EXPECT_EQ(12, ext->code);
  EXPECT_EQ(2, ext->level);
  EXPECT_EQ(0, n7qExtGetError());
}

TEST_F(ErrorStateTest, ThreadsKeepTheirOwnSlots) {
  SetError(kErrMemory, 1001, kErrorLevelFailed);
  int32_t seen_before = -1, seen_after = -1, own = -1;
  std::thread other([&] {
    seen_before = n7qMemoryGetError();  // no record: 0
    SetError(kErrMemory, 55, kErrorLevelRejected);        // no record: ignored, no crash
    ErrorRecordingEnable();
    AttachTestThread();
    seen_after = n7qMemoryGetError();
    SetError(kErrMemory, 77, kErrorLevelRejected);
    own = n7qMemoryGetError();
    // Has to run on this thread, since the record belongs to the thread that attached it.
    n7q_test::DetachTestThread();
  });
  // The three results are plain variables written by the other thread, so they may be read only
  // after the join.
  other.join();
  EXPECT_EQ(0, seen_before);
  EXPECT_EQ(0, seen_after);
  EXPECT_EQ(77, own);
  EXPECT_EQ(1001, n7qMemoryGetError());
}

TEST_F(ErrorStateTest, RecordLifecycle) {
  EXPECT_EQ(rs, ThreadRuntimeStateGet());
  ASSERT_NE(nullptr, rs->waitSemaphore);
  int32_t count = -1;
  OsSemaphoreGetValue(rs->waitSemaphore, &count);
  EXPECT_EQ(0, count);
  EXPECT_EQ(0u, rs->currentApiFunction);
  EXPECT_EQ(0, rs->internalCallDepth);
  ThreadRuntimeStateDestroy();
  EXPECT_EQ(nullptr, ThreadRuntimeStateGet());
  EXPECT_EQ(0, n7qDeviceGetError());
  ErrorRecordingEnable();  // no record: nothing happens
  InternalCallBegin();
  InternalCallEnd();
  // The old rs points to a destroyed record and must be replaced. The count is then 1 and not 2,
  // because the ErrorRecordingEnable made without a record left nothing behind.
  rs = AttachTestThread();
  EXPECT_EQ(1, rs->errorRecordingCount);  // a fresh record starts from 0
}

TEST_F(ErrorStateTest, ErrorInitKeepsTheDeviceState) {
  DeviceState* ds = DeviceStateGet();
  ThreadRuntimeStateDestroy();
  ModuleStateSet(kDeviceStateBlockId, ds, sizeof(*ds));  // the device core's claim
  rs = AttachTestThread();
  ASSERT_NE(nullptr, rs);
  // Read after the thread is attached, so this is the key in use. ErrorInit and ErrorTerminate
  // must both leave it alone, or the thread's record could no longer be found through it.
  uint32_t key = ds->threadStateKey;
  EXPECT_EQ(0, ErrorInit());
  EXPECT_EQ(key, ds->threadStateKey);
  ErrorTerminate();
  EXPECT_EQ(key, ds->threadStateKey);
}

}  // namespace
